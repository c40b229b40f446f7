/*
 * Computes the block's place afresh from the game clock on each frame tick, so no progress is
 * stored.
 */
#include "obstacles/cubes2Script.h"

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace obstacles {

void cubes2Script::describe(platform::Describer<cubes2Script>& d) {
    d.field("pos1", &cubes2Script::pos1);
    d.field("pos2", &cubes2Script::pos2);
    d.field("speed", &cubes2Script::speed);
}

void cubes2Script::on_frame(float) {
    const float t = scene().clock().time;
    // At speed 0.25 and clock 6, 1.5 folds to 0.5, the midpoint.
    object().set_position(platform::lerp(pos1, pos2, platform::ping_pong(t * speed, 1.0f)));
}

}  // namespace obstacles
