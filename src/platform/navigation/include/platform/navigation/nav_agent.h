// Moves its object over the scene's navigation mesh towards a target
// transform, with the crowd: agents steer round each other instead of passing
// through, and push each other aside when they meet. With no target the agent
// stands still (velocity zero).
//
// The NavigationSystem does the moving, once a frame after the frame ticks,
// with the frame's scaled delta (a pause freezes every agent). The agent's
// object is placed on the mesh of the NavSurface whose bounds hold it (the
// nearest one otherwise) when it becomes live, and placed again wherever a
// script puts it (a spawn point). The object's origin is `base_offset` above
// the agent's feet; it turns to face its direction of travel about the world
// up axis.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace platform {

class NavAgent : public Component {
public:
    float speed = 3.5f;              // m/s, top speed
    float acceleration = 8.0f;       // m/s^2
    float radius = 0.4f;             // m, up to 2 m
    float height = 1.8f;             // m
    float stopping_distance = 0.1f;  // m, stops this close to the target
    float angular_speed = 720.0f;    // deg/s, turning towards the direction of travel
    float base_offset = 0.0f;        // m, the object's origin above the agent's feet

    // Target transform to run to; none: stand still.
    void set_target(ObjectRef target);
    void clear_target() { set_target(ObjectRef{}); }
    const ObjectRef& target() const { return target_; }
    bool has_target() const { return static_cast<bool>(target_); }
    // Distance left to the target along the path (0 with no target).
    float remaining_distance() const { return remaining_; }
    // World velocity of the last move (m/s); zero while standing. A pause keeps
    // the last value (nothing moves then).
    Vec3 velocity() const { return velocity_; }
    // Whether the agent is on a navigation mesh (it moves only then).
    bool on_mesh() const { return on_mesh_; }

    static void describe(Describer<NavAgent>& d) {
        d.field("speed", &NavAgent::speed);
        d.field("acceleration", &NavAgent::acceleration);
        d.field("radius", &NavAgent::radius);
        d.field("height", &NavAgent::height);
        d.field("stopping_distance", &NavAgent::stopping_distance);
        d.field("angular_speed", &NavAgent::angular_speed);
        d.field("base_offset", &NavAgent::base_offset);
        d.field("target", &NavAgent::target_);
    }

    void on_activated() override;
    void on_deactivated() override;
    void on_destroyed() override;

    // Kept by the navigation system.
    bool target_changed = true;
    float remaining_ = 0;
    Vec3 velocity_{};
    bool on_mesh_ = false;

private:
    ObjectRef target_;
};

}  // namespace platform
