/*
 * Records what is asked of the body rather than moving it: forces and impulses add up in pending
 * sums, setters store a value and raise its flag, so a velocity just set reads back at once.
 */
#include "platform/rigid_body.h"

namespace platform {

void RigidBody::set_mass(float kg) {
    mass = kg;
    mass_changed = true;
}
void RigidBody::add_force(const Vec3& f) { pending_force += f; }
void RigidBody::add_impulse(const Vec3& i) { pending_impulse += i; }
Vec3 RigidBody::velocity() const { return cached_velocity; }
void RigidBody::set_velocity(const Vec3& v) {
    cached_velocity = v;
    velocity_set = true;
}
Vec3 RigidBody::angular_velocity() const { return cached_angular_velocity; }
void RigidBody::set_angular_velocity(const Vec3& w) {
    cached_angular_velocity = w;
    angular_velocity_set = true;
}
void RigidBody::on_activated() {}
void RigidBody::on_deactivated() {}
void RigidBody::on_destroyed() {}

}  // namespace platform
