// Pushes the rigid body of its own object (a ball) along world -Z: one push of
// `speed2` on its first frame, then `speed` x delta on every frame tick, both
// as continuous forces (the change of velocity depends on mass and step).
// Without a rigid body it does nothing and says so once in the log.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/physics/rigid_body.h"
#include "platform/core/routine.h"

namespace obstacles {

class ballforward : public platform::Component {
public:
    platform::Ref<platform::RigidBody> rb;  // the own object's body, taken on the first frame
    float speed = 0;   // steady push, newtons per second of frame time
    float speed2 = 0;  // first push, newtons

    void on_first_frame() override;
    void on_frame(float delta) override;

    // Lightens the ball for half a second of game time: mass 0.1, then 1.
    // Started by name ("mass"); nothing in the game starts it on its own.
    platform::Routine mass();

    static void describe(platform::Describer<ballforward>& d);
};

}  // namespace obstacles
