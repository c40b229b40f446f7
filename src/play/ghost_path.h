// A see-through runner played along a recorded path: the player's own best
// run (Ghost_runner) and a friend's (Friend_ghost).
#pragma once

#include <vector>

#include "platform/core/scene_object.h"

namespace play {

enum class PathPlace {
    Placed,  // moved to its place on the path, facing where it goes
    Ended,   // `t` is past the path's last point: the ghost is left where it was
    NoPath,  // fewer than two points: nothing to follow
};

// Puts `ghost` where a path of x, y, z samples taken every `period_s` seconds
// is `t` seconds in, between the two samples around it, turned to face along
// the path (kept as it was where the path stands still).
PathPlace place_on_path(platform::SceneObject& ghost, const std::vector<float>& path, float period_s, float t);

}  // namespace play
