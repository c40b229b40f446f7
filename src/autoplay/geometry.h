// Small ground-plane geometry of the bot: directions and lengths on the
// ground (Y dropped), turns about Y, and walking along a polyline.
#pragma once

#include <cmath>
#include <vector>

#include "platform/core/math.h"

namespace autoplay {

constexpr platform::Vec3 kUp{0, 1, 0};

inline platform::Vec3 flat(const platform::Vec3& v) { return {v.x, 0, v.z}; }
inline float flat_length(const platform::Vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
inline platform::Vec3 flat_dir(const platform::Vec3& v) {
    const float l = flat_length(v);
    return l > 1e-5f ? platform::Vec3{v.x / l, 0, v.z / l} : platform::Vec3{};
}
// A ground direction turned by `degrees` about Y.
inline platform::Vec3 turn_flat(const platform::Vec3& d, float degrees) {
    const float a = degrees * platform::kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    return {d.x * c + d.z * s, 0, -d.x * s + d.z * c};
}

// Point at arc length `s` along a polyline.
inline platform::Vec3 along(const std::vector<platform::Vec3>& line, float s) {
    if (line.empty()) return {};
    for (std::size_t i = 1; i < line.size(); ++i) {
        const float seg = platform::distance(line[i - 1], line[i]);
        if (s <= seg) return seg > 1e-5f ? line[i - 1] + (line[i] - line[i - 1]) * (s / seg) : line[i];
        s -= seg;
    }
    return line.back();
}

inline float polyline_length(const std::vector<platform::Vec3>& line) {
    float l = 0;
    for (std::size_t i = 1; i < line.size(); ++i) l += platform::distance(line[i - 1], line[i]);
    return l;
}

}  // namespace autoplay
