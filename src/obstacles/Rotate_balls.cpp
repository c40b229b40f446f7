#include "obstacles/Rotate_balls.h"

#include "platform/core/input.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace obstacles {

void Rotate_balls::describe(platform::Describer<Rotate_balls>& d) {
    d.field("currentEulerAngles", &Rotate_balls::currentEulerAngles);
    d.field("x", &Rotate_balls::x);
    d.field("y", &Rotate_balls::y);
    d.field("z", &Rotate_balls::z);
}

void Rotate_balls::on_frame(float delta) {
    if (const platform::Input* in = services().input) {
        if (in->key_went_down("x")) x = 1 - x;
        if (in->key_went_down("y")) y = 1 - y;
        if (in->key_went_down("z")) z = 1 - z;
    }
    // The band is tested on last frame's angle, with strict bounds, so the
    // swing overshoots each end by at most one frame's step before it turns.
    const float a = currentEulerAngles.x;
    if (a > -30.0f) {
        x = -1;
    } else if (a < -120.0f) {
        x = 1;
    }
    currentEulerAngles += platform::Vec3{x, y, z} * delta * rotationSpeed;
    object().set_euler(currentEulerAngles);
}

}  // namespace obstacles
