#include "obstacles/Fan_rotation.h"

#include "platform/core/input.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace obstacles {

void Fan_rotation::describe(platform::Describer<Fan_rotation>& d) {
    d.field("currentEulerAngles", &Fan_rotation::currentEulerAngles);
    d.field("x", &Fan_rotation::x);
    d.field("y", &Fan_rotation::y);
    d.field("z", &Fan_rotation::z);
}

void Fan_rotation::on_frame(float delta) {
    if (const platform::Input* in = services().input) {
        if (in->key_went_down("x")) x = 1 - x;
        if (in->key_went_down("y")) y = 1 - y;
        if (in->key_went_down("z")) z = 1 - z;
    }
    // The band is tested on last frame's angle, with strict bounds, so the
    // swing overshoots each end by at most one frame's step before it turns.
    const float a = currentEulerAngles.z;
    if (a > -30.0f) {
        z = -1;
    } else if (a < -120.0f) {
        z = 1;
    }
    currentEulerAngles += platform::Vec3{x, y, z} * delta * rotationSpeed;
    object().set_euler(currentEulerAngles);
}

}  // namespace obstacles
