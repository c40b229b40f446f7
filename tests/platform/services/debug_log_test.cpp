#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/debug_log.h"

using platform::DebugLog;

// The log keeps at least this many of the newest lines, and fewer than twice as many.
constexpr int kKept = static_cast<int>(DebugLog::kKeptLines);

namespace {

std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back("line " + std::to_string(i));
    return out;
}

void write_numbered(DebugLog& log, int from, int to) {
    for (int i = from; i < to; ++i) log.write("line " + std::to_string(i));
}

// A long run (the game logging for hours, a drive client that never asks for
// the log) keeps a bounded tail of the newest lines, not every line ever written.
TEST(DebugLog, KeepsABoundedTailOfTheNewestLines) {
    DebugLog log;
    const int written = 5 * kKept;
    write_numbered(log, 0, written);
    const auto& kept = log.lines();
    EXPECT_GE(kept.size(), static_cast<std::size_t>(kKept));
    EXPECT_LE(kept.size(), static_cast<std::size_t>(2 * kKept));
    // The newest lines, in order, with nothing missing among them.
    const int first = written - static_cast<int>(kept.size());
    EXPECT_EQ(kept, numbered(first, written));
}

// Reading with take_new() is not disturbed by the trimming: every line written
// since the last read is handed over once, however the tail moved meanwhile.
TEST(DebugLog, LinesWrittenSinceTheLastReadAreAllThere) {
    DebugLog log;
    int next = 0;
    std::vector<std::string> taken;
    // Reads of very different lengths, so that trims fall between and inside them.
    for (int chunk : {3, kKept - 1, 1, 7, kKept, 2, kKept / 2, 5}) {
        write_numbered(log, next, next + chunk);
        const auto got = log.take_new();
        EXPECT_EQ(got, numbered(next, next + chunk)) << "chunk of " << chunk << " from " << next;
        next += chunk;
        EXPECT_TRUE(log.take_new().empty());
    }
    EXPECT_LE(log.lines().size(), static_cast<std::size_t>(2 * kKept));
}

// More unread lines than the log keeps: the reader gets the newest ones,
// told first how many it missed.
TEST(DebugLog, AReaderThatFellBehindIsToldWhatItMissed) {
    DebugLog log;
    write_numbered(log, 0, 10);
    log.take_new();
    const int written = 10 + 3 * kKept;
    write_numbered(log, 10, written);
    const auto got = log.take_new();
    ASSERT_GE(got.size(), static_cast<std::size_t>(kKept) + 1);
    const int missed = written - 10 - static_cast<int>(got.size() - 1);
    EXPECT_NE(got.front().find(std::to_string(missed) + " lines"), std::string::npos) << got.front();
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), numbered(written - static_cast<int>(got.size() - 1), written));
    log.write("after");
    EXPECT_EQ(log.take_new(), std::vector<std::string>{"after"});
}

}  // namespace
