// A box-trigger hazard: the player entering it is knocked over once; its box
// collider then stays off until the course re-arms it (if it is listed in
// the game manager's Box_collider).
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace play {

class fall_collider : public platform::Component {
public:
    void on_trigger_enter(platform::SceneObject& other) override;
};

}  // namespace play
