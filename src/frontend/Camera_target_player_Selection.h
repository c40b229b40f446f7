// The character-selection stage camera: circles slowly around what it looks at
// by drifting along its own right axis and turning back to the target each frame.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace frontend {

class Camera_target_player_Selection : public platform::Component {
public:
    platform::ObjectRef target;  // what the camera looks at; set by Player_manager
    float speed = 0;             // units per second along the camera's own right axis

    // Sideways step by speed x delta in the camera's own axes, then look at the
    // target (world up). With no target it only drifts.
    void on_frame(float delta) override;

    static void describe(platform::Describer<Camera_target_player_Selection>& d);
};

}  // namespace frontend
