/*
 * Keeps a scene's physics settings and simulates nothing: a step changes no object, casts and
 * overlaps find nothing, and the body count stays 0. Callers such as RigidBody can therefore run
 * unchanged, falling back on their own state.
 */
#include "platform/physics_world.h"

namespace platform {

struct PhysicsWorld::Impl {
    PhysicsSettings settings;
};

PhysicsWorld::PhysicsWorld(const PhysicsSettings& s) : impl_(std::make_unique<Impl>()) { impl_->settings = s; }
PhysicsWorld::~PhysicsWorld() = default;
// Looks the world up among the scene's systems; RigidBody tests the result for null before using
// it.
PhysicsWorld* PhysicsWorld::of(const Scene& scene) { return scene.system<PhysicsWorld>(); }
const PhysicsSettings& PhysicsWorld::settings() const { return impl_->settings; }
Vec3 PhysicsWorld::gravity() const { return impl_->settings.gravity; }
// Writes into the stored settings, so gravity() and settings() agree afterwards.
void PhysicsWorld::set_gravity(const Vec3& g) { impl_->settings.gravity = g; }
std::optional<RaycastHit> PhysicsWorld::raycast(const Vec3&, const Vec3&, const QueryFilter&) { return {}; }
std::optional<RaycastHit> PhysicsWorld::sphere_cast(const Vec3&, const Vec3&, float, const QueryFilter&) { return {}; }
std::optional<RaycastHit> PhysicsWorld::capsule_cast(const Vec3&, const Vec3&, float, float, const QueryFilter&) {
    return {};
}
std::vector<Penetration> PhysicsWorld::capsule_overlaps(const Vec3&, float, float, const QueryFilter&) { return {}; }
std::vector<SceneObject*> PhysicsWorld::overlap_sphere(const Vec3&, float, const QueryFilter&) { return {}; }
// Both constraint makers answer id 0, and has_constraint denies every id, 0 included.
ConstraintId PhysicsWorld::add_cone_twist(RigidBody&, RigidBody&, const Vec3&, const Vec3&, float, float, float) {
    return 0;
}
ConstraintId PhysicsWorld::add_hinge(RigidBody&, RigidBody&, const Vec3&, const Vec3&, float, float) { return 0; }
void PhysicsWorld::remove_constraint(ConstraintId) {}
bool PhysicsWorld::has_constraint(ConstraintId) const { return false; }
double PhysicsWorld::bullet_step_seconds() const { return 0; }
std::uint64_t PhysicsWorld::steps() const { return 0; }
int PhysicsWorld::body_count() const { return 0; }
void PhysicsWorld::physics_step(Scene&, float) {}
void PhysicsWorld::object_left(SceneObject&) {}
void PhysicsWorld::mark_dirty(SceneObject&) {}
void PhysicsWorld::material_changed(SceneObject&) {}
// False tells the caller that the two output vectors were not filled; RigidBody::velocity then
// returns its cached value.
bool PhysicsWorld::read_velocity(const RigidBody&, Vec3&, Vec3&) const { return false; }
void PhysicsWorld::write_velocity(RigidBody&, const Vec3*, const Vec3*) {}
void PhysicsWorld::wake(RigidBody&) {}
bool PhysicsWorld::sleeping(const RigidBody&) const { return false; }

}  // namespace platform
