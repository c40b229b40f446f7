// A rigid body makes its object dynamic: the physics world moves it, and its
// pose is written back into the object after every physics step. It needs a
// solid collider on the same object (several are joined into one body).
//
// The fields are scene data; written at run time (directly or through the
// setters) they take effect at the next physics step. The setters also wake
// a sleeping body.
#pragma once

#include <cstdint>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

class PhysicsWorld;

class RigidBody : public Component {
public:
    float mass = 1.0f;             // kg, > 0 (smaller values are raised to 0.0001)
    float linear_damping = 0.0f;   // 0..1: share of velocity lost per second
    float angular_damping = 0.05f; // 0..1
    bool use_gravity = true;
    // Kinematic: the body follows its object's transform (scripts or an
    // animator move it) and pushes dynamic bodies, but forces do not move it.
    bool is_kinematic = false;
    bool freeze_rotation = false;  // no turning at all (a character capsule)
    bool continuous = false;       // swept collision for fast bodies (CCD)

    void set_mass(float kg);
    bool kinematic() const { return is_kinematic; }
    // Switches between kinematic and dynamic at run time (ragdolls). Going
    // dynamic, the body starts with the velocity of its last kinematic motion.
    void set_is_kinematic(bool on);
    void set_use_gravity(bool on);

    // A continuous force in newtons (the engine's default force mode): the
    // forces added between two physics steps act over the next step, so the
    // change of velocity is force / mass * step. Ignored while kinematic.
    void add_force(const Vec3& force);
    // An instant change of momentum in N s, applied at the next step.
    void add_impulse(const Vec3& impulse);
    // Velocity now (m/s, rad/s); set_velocity takes effect at once.
    Vec3 velocity() const;
    void set_velocity(const Vec3& v);
    void set_angular_velocity(const Vec3& w);
    // A body that has come to rest sleeps until something touches or pushes it.
    bool sleeping() const;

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

    // --- Kept by the physics world.
    Vec3 pending_force{};    // summed since the last step
    Vec3 pending_impulse{};
    Vec3 cached_velocity{};  // velocity when the body has no Bullet body yet, or after one
    Vec3 cached_angular_velocity{};
    bool velocity_set = false;          // cached_velocity to be given to a body being built
    bool angular_velocity_set = false;
    PhysicsWorld* world = nullptr;      // set while the object is live in a scene with physics
    std::int32_t body_slot = -1;        // the world's record of this object, -1 none

private:
    void poke();
};

}  // namespace platform
