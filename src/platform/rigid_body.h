// A rigid body makes its object dynamic: the physics world moves it, and its
// pose is copied back into the object each physics step.
#pragma once

#include "platform/class_info.h"
#include "platform/component.h"
#include "platform/math.h"

namespace platform {

class RigidBody : public Component {
public:
    float mass = 1.0f;           // kg; changeable at run time
    float linear_damping = 0.0f;
    float angular_damping = 0.05f;
    bool use_gravity = true;
    bool is_kinematic = false;   // follows its transform instead of physics
    bool freeze_rotation = false;
    bool continuous = false;     // swept collision for fast bodies

    float get_mass() const { return mass; }
    void set_mass(float kg);
    // A continuous force in newtons for one physics step: the change of
    // velocity is force / mass * step. Applied on the next physics step.
    void add_force(const Vec3& force);
    // An instant change of momentum (N s).
    void add_impulse(const Vec3& impulse);
    Vec3 velocity() const;
    void set_velocity(const Vec3& v);
    Vec3 angular_velocity() const;
    void set_angular_velocity(const Vec3& w);

    static void describe(Describer<RigidBody>& d) {
        d.field("mass", &RigidBody::mass);
        d.field("linear_damping", &RigidBody::linear_damping);
        d.field("angular_damping", &RigidBody::angular_damping);
        d.field("use_gravity", &RigidBody::use_gravity);
        d.field("is_kinematic", &RigidBody::is_kinematic);
        d.field("freeze_rotation", &RigidBody::freeze_rotation);
        d.field("continuous", &RigidBody::continuous);
    }

    void on_activated() override;
    void on_deactivated() override;
    void on_destroyed() override;

    // Kept by the physics world.
    Vec3 pending_force{};
    Vec3 pending_impulse{};
    Vec3 cached_velocity{};
    Vec3 cached_angular_velocity{};
    bool velocity_set = false;
    bool angular_velocity_set = false;
    bool mass_changed = false;
};

}  // namespace platform
