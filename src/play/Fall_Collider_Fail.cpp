/*
 * Turns a trigger contact by an object tagged Player into the game manager's lose flow, or into a
 * wiring report when no manager is found.
 */
#include "play/Fall_Collider_Fail.h"

#include "platform/core/scene.h"
#include "play/GameManager_AR.h"
#include "play/scene_wiring.h"

namespace play {

void Fall_Collider_Fail::on_trigger_enter(platform::SceneObject& other) {
    if (!other.has_tag("Player")) return;
    if (GameManager_AR* gm = scene().find<GameManager_AR>()) {
        gm->Level_Lose_panel_fun();
    } else {
        report_wiring_fault(*this, "there is no game manager to lose the course");
    }
}

}  // namespace play
