// A fail zone: the player entering it loses the course at once. It stays
// armed, so every entry starts another lose flow.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace play {

class Fall_Collider_Fail : public platform::Component {
public:
    void on_trigger_enter(platform::SceneObject& other) override;
};

}  // namespace play
