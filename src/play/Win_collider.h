// The finish line: a trigger volume across a course's finish. A character
// counts once it has passed through (leaves the volume). The first racer out
// marks the run as lost; the player out then wins or loses.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace play {

class Win_collider : public platform::Component {
public:
    int count = 0;  // racers that set isfailed; nothing reads it

    void on_trigger_exit(platform::SceneObject& other) override;

    static void describe(platform::Describer<Win_collider>& d);
};

}  // namespace play
