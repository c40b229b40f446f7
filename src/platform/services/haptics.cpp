/*
 * Cuts a buzz pattern to the limits a device takes, and plays one back buzz by buzz as the caller
 * reports the elapsed time.
 */
#include "platform/services/haptics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace platform {

std::vector<int> haptic_steps(const std::vector<int>& on_off_ms) {
    std::vector<int> out;
    // Cut before pauses are dropped: 40 steps become 32, then 31, as the last is a pause.
    const std::size_t n = std::min(on_off_ms.size(), static_cast<std::size_t>(Haptics::kMaxSteps));
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::clamp(on_off_ms[i], 0, Haptics::kMaxStepMs));
    // A pause at the end buzzes nothing: keep the list ending on a buzz.
    while (!out.empty() && out.size() % 2 == 0) out.pop_back();
    return out;
}

void HapticTimeline::start(const std::vector<int>& on_off_ms) {
    steps_ = haptic_steps(on_off_ms);
    next_ = 0;
    next_at_ms_ = 0;
}

int HapticTimeline::due(double elapsed_ms) {
    // With {100, 50, 200}, asking at 120 skips the first buzz and returns 0; asking at 160 returns
    // the 190 left until 350.
    while (next_ < steps_.size() && next_at_ms_ <= elapsed_ms) {
        const double ends = next_at_ms_ + steps_[next_];
        const double pause = next_ + 1 < steps_.size() ? steps_[next_ + 1] : 0;
        next_ += 2;
        next_at_ms_ = ends + pause;
        if (ends > elapsed_ms) return std::max(1, static_cast<int>(std::ceil(ends - elapsed_ms)));
    }
    return 0;
}

}  // namespace platform
