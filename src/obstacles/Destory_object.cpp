/*
 * Sorts trigger entries by tag, then lets the flag choose between removing the entering object and
 * changing only its collider.
 */
#include "obstacles/Destory_object.h"

#include "platform/physics/collider.h"
#include "platform/services/debug_log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace obstacles {

void Destory_object::describe(platform::Describer<Destory_object>& d) {
    d.field("isFriction_remover", &Destory_object::isFriction_remover);
}

void Destory_object::on_trigger_enter(platform::SceneObject& other) {
    if (!other.has_tag("Capsule")) return;
    if (!isFriction_remover) {
        scene().destroy(other);
        return;
    }
    // A capsule without a mesh collider stays in the scene unchanged; the log line repeats on
    // every such entry, as no flag holds it back.
    if (platform::MeshCollider* mesh = other.get<platform::MeshCollider>()) {
        mesh->clear_material();
    } else if (services().log) {
        services().log->write("Destory_object on '" + object().path() + "': capsule '" + other.path() +
                              "' has no MeshCollider; its material is left as it is");
    }
}

}  // namespace obstacles
