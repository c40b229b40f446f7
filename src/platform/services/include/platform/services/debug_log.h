// The developer log: one sink for the whole run. Tests read it back line by line.
#pragma once

#include <string>
#include <vector>

namespace platform {

class DebugLog {
public:
    void write(std::string line);
    const std::vector<std::string>& lines() const { return lines_; }
    // Lines written since the previous call.
    std::vector<std::string> take_new();
    void clear() { lines_.clear(); read_ = 0; }
    // Also print each line on standard error (the executable turns this on).
    void set_echo(bool echo) { echo_ = echo; }

private:
    std::vector<std::string> lines_;
    std::size_t read_ = 0;
    bool echo_ = false;
};

}  // namespace platform
