/*
 * Copies a template to one of two points on a repeating timer that runs only while the component
 * is live. Timer and cancel refer to the method by the string "Insiate_obj", which is also its
 * name in describe(), so the three strings have to change together.
 */
#include "obstacles/leve_spawner.h"

#include <string>

#include "platform/services/debug_log.h"
#include "platform/services/random.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "play/GameManager_AR.h"

namespace obstacles {

void leve_spawner::describe(platform::Describer<leve_spawner>& d) {
    d.field("Spawn_obj", &leve_spawner::Spawn_obj).require();
    d.field("Spawn_point", &leve_spawner::Spawn_point);
    d.op("Insiate_obj", &leve_spawner::Insiate_obj);
}

void leve_spawner::on_activated() {
    // Scheduled before the game manager is looked up, so a scene without one still gets its spawns
    // and only the reset below is skipped.
    invoke_repeating("Insiate_obj", kFirstDelay_s, kPeriod_s);
    play::GameManager_AR* gm = play::GameManager_AR::instance();
    if (!gm) {
        if (services().log)
            services().log->write("leve_spawner on '" + object().path() +
                                  "': no GameManager_AR; hazards not re-armed, isfailed not cleared");
        return;
    }
    gm->Reset_collider_here();
    gm->isfailed = false;
}

void leve_spawner::on_deactivated() { cancel_invoke("Insiate_obj"); }

void leve_spawner::Insiate_obj() {
    auto report = [this](const std::string& what) {
        if (services().log) services().log->write("leve_spawner on '" + object().path() + "': " + what + "; no copy made");
    };
    if (!Spawn_obj) return report("field Spawn_obj is empty");
    // Indices 1 and 2 are read below, so three entries are the least that keep both in range.
    if (Spawn_point.size() < 3)
        return report("field Spawn_point has " + std::to_string(Spawn_point.size()) + " entries, needs 3");
    // The upper bound is exclusive: the draw gives 1 or 2.
    const int i = services().random->range(1, 3);
    const platform::SceneObject* at = Spawn_point[static_cast<std::size_t>(i)].get();
    if (!at) return report("field Spawn_point[" + std::to_string(i) + "] is empty");
    scene().instantiate(*Spawn_obj, at->position(), at->rotation());
}

}  // namespace obstacles
