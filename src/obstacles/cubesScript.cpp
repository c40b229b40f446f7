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

void cubesScript::on_frame(float) {
    const float t = scene().clock().time;
    const platform::Vec3 p = object().position();
    object().set_position({platform::ping_pong(t * 4.0f, max - min) + min, p.y, p.z});
}

}  // namespace obstacles
