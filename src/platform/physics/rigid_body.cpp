/*
 * Holds a rigid body's settings, pending pushes and cached velocities, and passes changes to the
 * physics world it belongs to. The link is made in on_activated and cut in on_deactivated; while
 * there is none, setters still store their values and calls to the world are skipped.
 */
#include "platform/physics/rigid_body.h"

#include "platform/physics/physics_world.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace platform {

void RigidBody::poke() {
    if (world) world->wake(*this);
}

void RigidBody::set_mass(float kg) {
    mass = kg;
    poke();
}

void RigidBody::set_is_kinematic(bool on) {
    // Marking the object dirty is kept for real changes, so setting the same value again costs
    // nothing.
    if (is_kinematic == on) return;
    is_kinematic = on;
    if (world) world->mark_dirty(object());
}

void RigidBody::set_use_gravity(bool on) {
    use_gravity = on;
    poke();
}

void RigidBody::add_force(const Vec3& f) { pending_force += f; }
void RigidBody::add_impulse(const Vec3& i) { pending_impulse += i; }

Vec3 RigidBody::velocity() const {
    Vec3 v, w;
    // When the world has no velocity to give, the cached one answers.
    if (world && world->read_velocity(*this, v, w)) return v;
    return cached_velocity;
}

void RigidBody::set_velocity(const Vec3& v) {
    // Cached first, so the value survives even without a world.
    cached_velocity = v;
    velocity_set = true;
    if (world) world->write_velocity(*this, &v, nullptr);
}

void RigidBody::set_angular_velocity(const Vec3& w) {
    cached_angular_velocity = w;
    angular_velocity_set = true;
    if (world) world->write_velocity(*this, nullptr, &w);
}

bool RigidBody::sleeping() const { return world && world->sleeping(*this); }

void RigidBody::on_activated() {
    world = PhysicsWorld::of(scene());
    if (world) world->mark_dirty(object());
}

void RigidBody::on_deactivated() {
    // The world takes the body out through SceneSystem::object_left and
    // keeps the velocity in cached_velocity.
    world = nullptr;
}

}  // namespace platform
