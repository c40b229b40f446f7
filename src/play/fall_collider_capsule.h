// A solid obstacle that knocks the player over at every contact (the spawned
// capsules, among others). Its collider stays on.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace play {

class fall_collider_capsule : public platform::Component {
public:
    void on_collision_enter(platform::SceneObject& other) override;
};

}  // namespace play
