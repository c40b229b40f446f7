/*
 * Counts frame ticks up to a threshold, then restarts the count and places one copy of the
 * template if both references are set.
 */
#include "obstacles/ballz.h"

#include "platform/services/debug_log.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace obstacles {

void ballz::describe(platform::Describer<ballz>& d) {
    d.field("balls", &ballz::balls).require();
    d.field("spawntime", &ballz::spawntime);
    d.field("timebtwaves", &ballz::timebtwaves);
    d.field("point", &ballz::point).require();
}

void ballz::on_frame(float) {
    spawntime += 0.01f;
    if (spawntime < timebtwaves) return;
    // Restarting before the references are checked makes a failed attempt wait a full interval
    // too.
    spawntime = 0;
    // When both are empty only balls is named, and a later failure stays silent.
    const char* missing = !balls ? "balls" : (!point ? "point" : nullptr);
    if (missing) {
        if (!warned_ && services().log)
            services().log->write("ballz on '" + object().path() + "': field " + missing + " is empty; no ball made");
        warned_ = true;
        return;
    }
    scene().instantiate(*balls, point->position(), platform::Quat{});
}

}  // namespace obstacles
