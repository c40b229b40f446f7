// Draws its object towards a target object once `move` is set: each physics
// step covers the fraction step x speed of the remaining distance (all of it
// when that is 1 or more), so it slows as it closes in and follows the target
// if the target moves.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace obstacles {

class lerpTest : public platform::Component {
public:
    platform::ObjectRef a;  // not used by the component
    platform::ObjectRef b;  // the target whose world position is approached
    float speed = 1;        // fraction of the remaining distance per second of physics time
    bool move = false;      // the object moves only while this is true

    void on_physics(float delta) override;

    static void describe(platform::Describer<lerpTest>& d);

private:
    bool warned_ = false;
};

}  // namespace obstacles
