/*
 * Derives the block's place from the clock through one function, which both the frame tick and the
 * forecasts call.
 */
#include "obstacles/Shuttle.h"

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace obstacles {

platform::Vec3 Shuttle::position_at_clock(float clock) const {
    // At speed 0.5 and clock 3 the product 1.5 folds back to 0.5, halfway between the ends.
    return platform::lerp(pos1, pos2, platform::ping_pong(clock * speed, 1.0f));
}

void Shuttle::on_frame(float) { object().set_position(position_at_clock(scene().clock().time)); }

Pose Shuttle::pose_at(float t) const { return {position_at_clock(scene().clock().time + t), object().rotation()}; }

void Shuttle::poses_at(float step, int count, Pose* out) const {
    const float clock = scene().clock().time;
    // Read once for all samples, since the shuttle's rule never turns the block.
    const platform::Quat rotation = object().rotation();
    for (int k = 0; k < count; ++k) out[k] = {position_at_clock(clock + static_cast<float>(k) * step), rotation};
}

}  // namespace obstacles
