/*
 * Places a ghost by linear interpolation between neighbouring samples of a flat x, y, z list. It
 * needs period_s above 0 and t of at least 0.
 */
#include "play/ghost_path.h"

#include <cmath>
#include <cstddef>

namespace play {

PathPlace place_on_path(platform::SceneObject& ghost, const std::vector<float>& path, float period_s, float t) {
    const std::size_t points = path.size() / 3;
    if (points < 2) return PathPlace::NoPath;
    const float f = t / period_s;
    // Keeps point i + 1 inside the path. With 3 points 0.5 s apart, t = 0.75 gives i = 1 and u =
    // 0.5; t = 1 has ended.
    if (f >= static_cast<float>(points - 1)) return PathPlace::Ended;
    const std::size_t i = static_cast<std::size_t>(f);
    const float u = f - static_cast<float>(i);
    const platform::Vec3 a{path[3 * i], path[3 * i + 1], path[3 * i + 2]};
    const platform::Vec3 b{path[3 * i + 3], path[3 * i + 4], path[3 * i + 5]};
    ghost.set_position(a + (b - a) * u);
    const float dx = b.x - a.x, dz = b.z - a.z;
    if (dx * dx + dz * dz > 1e-4f) ghost.set_euler({0, std::atan2(dx, dz) * 57.29578f, 0});
    return PathPlace::Placed;
}

}  // namespace play
