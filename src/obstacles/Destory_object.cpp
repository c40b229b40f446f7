#include "obstacles/Destory_object.h"

#include "platform/collider.h"
#include "platform/debug_log.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/services.h"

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
    if (platform::MeshCollider* mesh = other.get<platform::MeshCollider>()) {
        mesh->clear_material();
    } else if (services().log) {
        services().log->write("Destory_object on '" + object().path() + "': capsule '" + other.path() +
                              "' has no MeshCollider; its material is left as it is");
    }
}

}  // namespace obstacles
