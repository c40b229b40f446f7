/*
 * Settles a race by the order in which characters leave the trigger. The game manager's isfailed
 * carries the result between calls: a racer sets it, and the player's own exit reads it to choose
 * the lose or the win flow. The game manager is required, while the race tracker is optional.
 */
#include "play/Win_collider.h"

#include <string>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "play/GameManager_AR.h"
#include "play/Race_tracker.h"
#include "play/saved_key_names.h"
#include "play/scene_wiring.h"

namespace play {

void Win_collider::describe(platform::Describer<Win_collider>& d) { d.field("count", &Win_collider::count); }

void Win_collider::on_trigger_exit(platform::SceneObject& other) {
    if (!other.has_tag("Racer") && !other.has_tag("Player")) return;
    GameManager_AR* gm = GameManager_AR::instance();
    if (!gm) {
        report_wiring_fault(*this, "there is no game manager to tell who finished");
        return;
    }
    // Told before isfailed is looked at, so racers after the first, which return early below,
    // still reach the tracker.
    if (auto* tracker = scene().find<Race_tracker>()) tracker->runner_finished(other);
    if (other.has_tag("Racer")) {
        if (gm->isfailed) return;  // only the first racer counts
        debug_log(*this, "Racer comes to win point");
        ++count;
        gm->isfailed = true;
    } else if (other.has_tag("Player")) {
        if (gm->isfailed) {
            gm->Level_Lose_panel_fun();
            return;
        }
        // The saved course number picks the entry in both the camera and the particle lists.
        const int course = saved_key(*this, saved::kCurrentLevel);
        set_entry_shown(*gm, gm->Win_camera, course, "Win_camera", true);
        set_entry_shown(*gm, gm->Win_Particles, course, "Win_Particles", true);
        set_shown(*gm, gm->Player_camera, "Player_camera", false);
        debug_log(*this, std::to_string(course) + std::to_string(course));
        debug_log(*this, "Player comes to win point");
        gm->Level_win_panel_fun();
    }
}

}  // namespace play
