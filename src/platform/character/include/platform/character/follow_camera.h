// Keeps a target in view from behind and above, in the late update of each
// frame (after the frame ticks and timed calls, so it sees where everything
// ended up), and never through a wall.
//
// The camera sits `distance` metres behind the target's origin along its own
// yaw and `height` metres above it, and looks at the point `look_ahead`
// metres ahead (along the yaw) of the point `look_height` above the target's
// origin (the look point). The yaw is the camera's own when it becomes live
// (as the scene author placed it); with `follow_yaw` it turns after the
// target's facing at `yaw_speed`. A sphere of `collision_radius` swept from
// the look point out to the wanted place stops at the first solid still or
// kinematic body (walls, obstacles) that is not the target nor below it;
// loose dynamic bodies are ignored, and so are moving kinematic ones (other
// characters, swinging and turning obstacles) without `moving_bodies_block`. The camera comes in in front of it, at
// least `min_distance` from the look point. Going out again is smoothed over
// `smoothing` seconds; coming in is immediate. The first update after the
// camera becomes live snaps into place. Paused (delta 0) it holds still
// unless the target moved.
#pragma once

#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace platform {

class FollowCamera : public Component {
public:
    ObjectRef target;              // none: the camera does nothing
    // Stand-ins for `target` while it is empty or not live: the first live one
    // is followed (a character and its ragdoll, or one of several characters).
    std::vector<ObjectRef> targets;
    float distance = 6.0f;         // m behind the target
    float height = 3.0f;           // m above the target's origin
    float look_height = 1.2f;      // m above the target's origin: the look point
    float look_ahead = 0.0f;       // m ahead of the look point along the yaw, looked at
    float smoothing = 0.15f;       // s, time constant of the camera's motion (0: none)
    float collision_radius = 0.2f; // m
    float min_distance = 0.5f;     // m from the look point
    bool follow_yaw = false;       // turn after the target's facing
    bool moving_bodies_block = true;  // kinematic bodies stop the camera too, not only still ones
    float yaw_speed = 90.0f;       // deg/s, with follow_yaw

    static void describe(Describer<FollowCamera>& d) {
        d.field("target", &FollowCamera::target);
        d.field("targets", &FollowCamera::targets);
        d.field("distance", &FollowCamera::distance);
        d.field("height", &FollowCamera::height);
        d.field("look_height", &FollowCamera::look_height);
        d.field("look_ahead", &FollowCamera::look_ahead);
        d.field("smoothing", &FollowCamera::smoothing);
        d.field("collision_radius", &FollowCamera::collision_radius);
        d.field("min_distance", &FollowCamera::min_distance);
        d.field("follow_yaw", &FollowCamera::follow_yaw);
        d.field("moving_bodies_block", &FollowCamera::moving_bodies_block);
        d.field("yaw_speed", &FollowCamera::yaw_speed);
    }

    // Degrees about the world up axis that the camera looks along.
    float yaw() const { return yaw_; }

    // What the camera follows this frame: `target` when live, else the first
    // live entry of `targets`, else `target` (none when empty).
    const SceneObject* followed() const;

    // Moves the camera for this frame; called by the FollowCameraSystem.
    void follow(float delta);

    void on_created() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_destroyed() override;

private:
    float yaw_ = 0;
    bool snap_ = true;
    float reach_ = 0;  // current distance from the look point
};

}  // namespace platform
