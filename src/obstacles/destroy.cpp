#include "obstacles/destroy.h"

#include <string>

#include "platform/services/debug_log.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace obstacles {

void destroy::describe(platform::Describer<destroy>& d) { d.field("cubes", &destroy::cubes); }

void destroy::on_trigger_enter(platform::SceneObject& other) {
    if (!other.has_tag("Player")) return;
    // Two colliders of the character can enter in one physics step; the piece
    // is already gone after the first.
    if (object().destroyed()) return;
    const platform::Vec3 here = object().position();
    for (std::size_t i = 0; i < cubes.size(); ++i) {
        if (const platform::SceneObject* piece = cubes[i].get()) {
            scene().instantiate(*piece, here, platform::Quat{});
        } else if (services().log) {
            services().log->write("destroy on '" + object().path() + "': field cubes[" + std::to_string(i) +
                                  "] is empty; piece skipped");
        }
    }
    scene().destroy(object());
}

}  // namespace obstacles
