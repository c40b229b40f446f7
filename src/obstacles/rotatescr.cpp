#include "obstacles/rotatescr.h"

#include "platform/core/scene_object.h"

namespace obstacles {

void rotatescr::describe(platform::Describer<rotatescr>& d) { d.field("speed", &rotatescr::speed); }

void rotatescr::on_frame(float) { object().rotate_local({0, 0, speed}); }

}  // namespace obstacles
