/*
 * Points references at objects and components through weak pointers, so a reference does not keep
 * its target alive; a null target leaves it empty.
 */
#include "platform/core/refs.h"

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace platform {

ObjectRef::ObjectRef(SceneObject* object) {
    if (object) target_ = object->weak_from_this();
}

ObjectRef::ObjectRef(SceneObject& object) : target_(object.weak_from_this()) {}

void ComponentRefBase::set_base(Component* c) {
    if (c) {
        target_ = c->weak_from_this();
    } else {
        target_.reset();
    }
}

}  // namespace platform
