/*
 * Knocks the player over through the scene's game manager and then switches off this object's box
 * collider. The two steps are independent: without a manager the fault is logged and the box is
 * still disabled.
 */
#include "play/fall_collider.h"

#include "platform/physics/collider.h"
#include "platform/core/scene.h"
#include "play/GameManager_AR.h"
#include "play/scene_wiring.h"

namespace play {

void fall_collider::on_trigger_enter(platform::SceneObject& other) {
    if (!other.has_tag("Player")) return;
    if (GameManager_AR* gm = scene().find<GameManager_AR>()) {
        gm->Player_fall_funtion();
    } else {
        report_wiring_fault(*this, "there is no game manager to knock the player over");
    }
    if (auto* box = object().get<platform::BoxCollider>()) {
        box->set_enabled(false);
    } else {
        report_wiring_fault(*this, "there is no box collider to switch off");
    }
}

}  // namespace play
