// The developer log: one sink for the whole run. Tests read it back line by line.
//
// It keeps a bounded tail: at least the newest kKeptLines lines, never twice
// as many, so a long run (or a reader that never comes) cannot grow it
// without end. take_new() hands over every line written since its last call
// as long as no more than kKeptLines of them went unread; a reader that fell
// further behind gets the newest ones, after a first line saying how many it
// missed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class DebugLog {
public:
    static constexpr std::size_t kKeptLines = 10000;

    void write(std::string line);
    // The kept lines, oldest first.
    const std::vector<std::string>& lines() const { return lines_; }
    // Lines written since the previous call.
    std::vector<std::string> take_new();
    void clear() {
        lines_.clear();
        read_ = 0;
        missed_ = 0;
    }
    // Also print each line on standard error (the executable turns this on).
    void set_echo(bool echo) { echo_ = echo; }

private:
    std::vector<std::string> lines_;
    std::size_t read_ = 0;    // lines_[0, read_) were handed over by take_new()
    std::size_t missed_ = 0;  // lines dropped before take_new() handed them over
    bool echo_ = false;
};

}  // namespace platform
