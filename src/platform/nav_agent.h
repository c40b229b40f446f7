// Moves its object over the scene's navigation mesh towards a target
// transform, with the crowd: agents steer round each other instead of passing
// through. With no target the agent stands still.
#pragma once

#include "platform/class_info.h"
#include "platform/component.h"
#include "platform/refs.h"

namespace platform {

class NavAgent : public Component {
public:
    float speed = 3.5f;          // m/s, top speed
    float acceleration = 8.0f;   // m/s^2
    float radius = 0.4f;         // m
    float height = 1.8f;         // m
    float stopping_distance = 0.1f;  // m

    // Target transform to run to; none: stand still.
    void set_target(ObjectRef target);
    void clear_target() { set_target(ObjectRef{}); }
    const ObjectRef& target() const { return target_; }
    bool has_target() const { return static_cast<bool>(target_); }
    // Distance left to the target along the path (0 with no target).
    float remaining_distance() const { return remaining_; }

    static void describe(Describer<NavAgent>& d) {
        d.field("speed", &NavAgent::speed);
        d.field("acceleration", &NavAgent::acceleration);
        d.field("radius", &NavAgent::radius);
        d.field("height", &NavAgent::height);
        d.field("stopping_distance", &NavAgent::stopping_distance);
        d.field("target", &NavAgent::target_);
    }

    void on_activated() override;
    void on_deactivated() override;

    // Kept by the navigation system.
    bool target_changed = true;
    float remaining_ = 0;

private:
    ObjectRef target_;
};

}  // namespace platform
