// The course's hazards: the spawned capsules cleared, the hazard colliders re-armed.
#include "play/GameManager_AR.h"

#include <string>

#include "platform/core/scene.h"
#include "platform/physics/collider.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;

// Goes by the tag alone, across the whole scene, so anything else tagged "Capsule" would be
// destroyed too. Retry, home and next all call it so that no capsule outlives its run.
void GameManager_AR::Destory_all_Colons() {
    for (SceneObject* capsule : scene().tagged("Capsule")) scene().destroy(*capsule);
}

// Switches on only the collider component and leaves the object's own shown or hidden state alone.
// An entry with no object is skipped and one without its collider is reported; neither stops the
// rest from being re-armed.
void GameManager_AR::Reset_collider_here() {
    for (std::size_t i = 0; i < Box_collider.size(); ++i) {
        SceneObject* o = wired_entry(*this, Box_collider, static_cast<int>(i), "Box_collider");
        if (!o) continue;
        if (auto* box = o->get<platform::BoxCollider>()) {
            box->set_enabled(true);
        } else {
            report_wiring_fault(*this, "Box_collider[" + std::to_string(i) + "] '" + o->path() + "' has no box collider");
        }
    }
    for (std::size_t i = 0; i < SpherCollider.size(); ++i) {
        SceneObject* o = wired_entry(*this, SpherCollider, static_cast<int>(i), "SpherCollider");
        if (!o) continue;
        if (auto* sphere = o->get<platform::SphereCollider>()) {
            sphere->set_enabled(true);
        } else {
            report_wiring_fault(*this,
                                "SpherCollider[" + std::to_string(i) + "] '" + o->path() + "' has no sphere collider");
        }
    }
}

}  // namespace play
