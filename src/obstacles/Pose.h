// Where an obstacle's object stands and how it is turned, in world axes: the
// answer of a moving obstacle's forecast (see MovingObstacle.h).
#pragma once

#include "platform/core/math.h"

namespace obstacles {

struct Pose {
    platform::Vec3 position{};
    platform::Quat rotation{};

    bool operator==(const Pose&) const = default;
};

}  // namespace obstacles
