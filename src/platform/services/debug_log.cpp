/*
 * Appends lines to one vector and tracks the unread part by index, so trimming the front must
 * shift that index too.
 */
#include "platform/services/debug_log.h"

#include <cstdio>

namespace platform {

void DebugLog::write(std::string line) {
    if (echo_) std::fprintf(stderr, "[log] %s\n", line.c_str());
    lines_.push_back(std::move(line));
    // Trimmed by half at a time, so a line costs the same however long the run.
    if (lines_.size() < 2 * kKeptLines) return;
    // At 20000 lines, 10000 are dropped. With read_ at 4000, 6000 unread lines are lost and
    // counted in missed_; with read_ at 15000 none are, and read_ becomes 5000.
    const std::size_t drop = lines_.size() - kKeptLines;
    if (drop > read_) {
        missed_ += drop - read_;
        read_ = 0;
    } else {
        read_ -= drop;
    }
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<long>(drop));
}

std::vector<std::string> DebugLog::take_new() {
    std::vector<std::string> out;
    out.reserve(lines_.size() - read_ + (missed_ ? 1 : 0));
    if (missed_) {
        out.push_back("debug log: " + std::to_string(missed_) +
                      " lines written since the last read were dropped (the log keeps the newest " +
                      std::to_string(kKeptLines) + ")");
    }
    out.insert(out.end(), lines_.begin() + static_cast<long>(read_), lines_.end());
    read_ = lines_.size();
    missed_ = 0;
    return out;
}

}  // namespace platform
