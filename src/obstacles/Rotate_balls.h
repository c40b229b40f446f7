// Swings an obstacle (a ball on an arm) back and forth about the world X axis
// between about -120 and -30 degrees, at 60 degrees per second of game time.
// The swing and its forecast are SwingingObstacle's; `x` is the factor the
// band drives.
#pragma once

#include "obstacles/SwingingObstacle.h"
#include "platform/core/class_info.h"

namespace obstacles {

class Rotate_balls : public SwingingObstacle {
public:
    Rotate_balls() : SwingingObstacle(Axis::X, 60.0f) {}

    static void describe(platform::Describer<Rotate_balls>& d);
};

}  // namespace obstacles
