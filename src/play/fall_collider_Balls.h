// A ball hazard (solid, sphere collider): the player touching it is knocked
// over once; its sphere collider then stays off until the course re-arms it
// (if it is listed in the game manager's SpherCollider).
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace play {

class fall_collider_Balls : public platform::Component {
public:
    void on_collision_enter(platform::SceneObject& other) override;
};

}  // namespace play
