/*
 * Maps the game clock to a world X inside a range fixed on the first frame. The frame tick and
 * both forecasts share that mapping, so on_first_frame must have set the range before a forecast
 * holds.
 */
#include "obstacles/cubesScript.h"

#include "platform/core/math.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace obstacles {

void cubesScript::describe(platform::Describer<cubesScript>& d) {
    d.field("min", &cubesScript::min);
    d.field("max", &cubesScript::max);
}

void cubesScript::on_first_frame() {
    // Taken once per life of the component: showing the block again later
    // keeps the first start point.
    min = object().position().x;
    max = min + 5.0f;
}

// With min 2 and max 7, clock 2 gives 8, which folds to 2 within the span of 5, so X is 4; a round
// trip takes 2.5 seconds.
float cubesScript::x_at_clock(float clock) const { return platform::ping_pong(clock * 4.0f, max - min) + min; }

void cubesScript::on_frame(float) {
    // Y and Z are read again on each tick, so a change made to them elsewhere survives.
    const platform::Vec3 p = object().position();
    object().set_position({x_at_clock(scene().clock().time), p.y, p.z});
}

Pose cubesScript::pose_at(float t) const {
    const platform::Vec3 p = object().position();
    return {{x_at_clock(scene().clock().time + t), p.y, p.z}, object().rotation()};
}

void cubesScript::poses_at(float step, int count, Pose* out) const {
    const float clock = scene().clock().time;
    const platform::Vec3 p = object().position();
    const platform::Quat rotation = object().rotation();
    for (int k = 0; k < count; ++k) out[k] = {{x_at_clock(clock + static_cast<float>(k) * step), p.y, p.z}, rotation};
}

}  // namespace obstacles
