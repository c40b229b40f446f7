#include "platform/services/debug_log.h"

#include <cstdio>

namespace platform {

void DebugLog::write(std::string line) {
    if (echo_) std::fprintf(stderr, "[log] %s\n", line.c_str());
    lines_.push_back(std::move(line));
}

std::vector<std::string> DebugLog::take_new() {
    std::vector<std::string> out(lines_.begin() + static_cast<long>(read_), lines_.end());
    read_ = lines_.size();
    return out;
}

}  // namespace platform
