// A trigger volume for the spawned capsules (tag "Capsule"). A friction
// remover clears the physic material of the capsule's mesh collider, so it
// slides and bounces with the engine's defaults and keeps going; otherwise the
// capsule is destroyed. Other objects pass through unchanged.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace obstacles {

class Destory_object : public platform::Component {
public:
    bool isFriction_remover = false;  // true: clear the material; false: destroy the capsule

    void on_trigger_enter(platform::SceneObject& other) override;

    static void describe(platform::Describer<Destory_object>& d);
};

}  // namespace obstacles
