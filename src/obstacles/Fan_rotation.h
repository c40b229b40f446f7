// Swings a fan back and forth about the world Z axis between about -120 and
// -30 degrees, at 20 degrees per second of game time.
//
// The orientation lives in `currentEulerAngles`, never read back from the
// transform: whatever rotation the object has is replaced on its first frame
// tick, and any other turn is overwritten on the next one. Developer keys X, Y
// and Z flip the direction factors (f = 1 - f).
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace obstacles {

class Fan_rotation : public platform::Component {
public:
    // Degrees per second per unit of direction factor. Fixed, not a scene setting.
    float rotationSpeed = 20.0f;
    // World Euler angles (degrees) written every frame; never wrapped.
    platform::Vec3 currentEulerAngles{0, 0, 0};
    // Direction factors of the three angles; `z` is driven by the swing band.
    float x = 0;
    float y = 0;
    float z = 0;

    void on_frame(float delta) override;

    static void describe(platform::Describer<Fan_rotation>& d);
};

}  // namespace obstacles
