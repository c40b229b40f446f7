#include "platform/services/haptics.h"

#include <algorithm>
#include <cstddef>

namespace platform {

std::vector<int> haptic_steps(const std::vector<int>& on_off_ms) {
    std::vector<int> out;
    const std::size_t n = std::min(on_off_ms.size(), static_cast<std::size_t>(Haptics::kMaxSteps));
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::clamp(on_off_ms[i], 0, Haptics::kMaxStepMs));
    // A pause at the end buzzes nothing: keep the list ending on a buzz.
    while (!out.empty() && out.size() % 2 == 0) out.pop_back();
    return out;
}

}  // namespace platform
