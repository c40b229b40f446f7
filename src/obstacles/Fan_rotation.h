// Swings a fan back and forth about the world Z axis between about -120 and
// -30 degrees, at 20 degrees per second of game time. The swing and its
// forecast are SwingingObstacle's; `z` is the factor the band drives.
#pragma once

#include "obstacles/SwingingObstacle.h"
#include "platform/core/class_info.h"

namespace obstacles {

class Fan_rotation : public SwingingObstacle {
public:
    Fan_rotation() : SwingingObstacle(Axis::Z, 20.0f) {}

    static void describe(platform::Describer<Fan_rotation>& d);
};

}  // namespace obstacles
