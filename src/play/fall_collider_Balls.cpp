/*
 * Knocks the player over on solid contact and then disables this object's sphere collider, so the
 * same ball gives no second knock while it is off. A missing manager or collider is logged, and
 * neither stops the other step.
 */
#include "play/fall_collider_Balls.h"

#include "platform/physics/collider.h"
#include "platform/core/scene.h"
#include "play/GameManager_AR.h"
#include "play/scene_wiring.h"

namespace play {

void fall_collider_Balls::on_collision_enter(platform::SceneObject& other) {
    if (!other.has_tag("Player")) return;
    if (GameManager_AR* gm = scene().find<GameManager_AR>()) {
        gm->Player_fall_funtion();
    } else {
        report_wiring_fault(*this, "there is no game manager to knock the player over");
    }
    if (auto* sphere = object().get<platform::SphereCollider>()) {
        sphere->set_enabled(false);
    } else {
        report_wiring_fault(*this, "there is no sphere collider to switch off");
    }
}

}  // namespace play
