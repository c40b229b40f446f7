/*
 * Moves the object toward a target by a fraction of the remaining gap on each physics step, so it
 * slows as it nears.
 */
#include "obstacles/lerpTest.h"

#include "platform/services/debug_log.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace obstacles {

void lerpTest::describe(platform::Describer<lerpTest>& d) {
    d.field("a", &lerpTest::a);
    d.field("b", &lerpTest::b);
    d.field("speed", &lerpTest::speed);
    d.field("move", &lerpTest::move);
}

void lerpTest::on_physics(float delta) {
    // Tested before the target, so a switched-off mover with no target logs nothing.
    if (!move) return;
    if (!b) {
        // Nothing to approach: stand still, and say so once.
        if (!warned_ && services().log)
            services().log->write("lerpTest on '" + object().path() + "': field b is empty; not moving");
        warned_ = true;
        return;
    }
    // With delta 0.02 and speed 5 the fraction is 0.1: a gap of 10 becomes 9, then 8.1.
    object().set_position(platform::lerp(object().position(), b->position(), delta * speed));
}

}  // namespace obstacles
