// The physics world of a scene: Bullet rigid bodies for every live object
// with enabled colliders, stepped once per physics step (after the physics
// ticks), followed by the contact reports.
//
// Bodies (see collider.h and rigid_body.h):
//   - colliders + RigidBody (not kinematic): a dynamic body. Physics moves it
//     and its pose is written back into its object after every step. Only a
//     change of the object's own transform teleports the body; a moving
//     parent does not carry it (the body lives in world space).
//   - colliders and no RigidBody, or a kinematic RigidBody: a kinematic body
//     that follows its object's world transform (parents included) at the
//     start of each step, with the velocity of that motion, so that swinging
//     and sliding obstacles push dynamic bodies. Objects that never move cost
//     nothing per step and let resting bodies sleep: a plain collider is a
//     static Bullet body until its object first moves, and kinematic after.
//   - trigger colliders of an object form its trigger volume: no contact
//     response, it follows the object like a kinematic body.
//   - a RigidBody (not kinematic) with no enabled solid collider (none at
//     all, or every one switched off): a free body. It touches nothing, but
//     it keeps moving: each step its velocity takes gravity (when it uses
//     gravity), its forces, impulses and damping, and its object moves on by
//     it (and turns by its angular velocity), as Bullet would move it in
//     empty space. Switching a collider off therefore lets a flying body fall
//     away with the velocity it had; switched on again, the body goes on
//     with the velocity it has then. Its trigger volume, if any, goes along.
//
// Contact reports, after each world step, to every component of both objects
// (the other object as argument), in a fixed order:
//   - on_trigger_enter / on_trigger_exit: a trigger volume and a solid body of
//     any kind (dynamic, kinematic or still) begin / stop touching.
//   - on_collision_enter: two solid bodies, at least one dynamic, begin touching.
// Triggers do not report each other. A collider switched off, or an object
// that stops being live, ends its contacts without exit reports; back on
// inside a volume it gives a new enter. A contact is dropped when either
// object stops being live, is destroyed or switches the collider off during
// the dispatch. "Touching" means Bullet keeps a contact point for the pair:
// within its contact threshold (2 cm) of the surfaces.
//
// Friction and bounce of a pair are the products of the two colliders'
// values (Bullet's rule). Units: metres, seconds, kilograms, degrees.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace platform {

class Collider;
class RigidBody;
class SceneObject;

struct PhysicsSettings {
    Vec3 gravity{0, -9.81f, 0};           // m/s^2
    float default_friction = 0.5f;        // colliders without a physic material
    float default_bounciness = 0.0f;      // colliders without a physic material
    float linear_sleep_threshold = 0.2f;  // m/s: a body slower than both thresholds for 2 s sleeps
    float angular_sleep_threshold = 0.2f; // rad/s
    float shape_margin = 0.04f;           // m, Bullet's collision margin of boxes, hulls, cylinders
    int solver_iterations = 10;
    // A kinematic body moved faster than this in one step is teleported
    // (placed without velocity) instead of sweeping everything on its way.
    float teleport_speed = 100.0f;        // m/s
};

struct RaycastHit {
    Vec3 point{};              // world point of the hit
    Vec3 normal{};             // surface normal at the hit, towards the ray's start
    float distance = 0;        // metres from `from` (for sweeps: the shape centre's travel)
    SceneObject* object = nullptr;
    bool trigger = false;      // the hit is a trigger volume (only when asked for)
};

// A shape overlapping another body: push the shape by normal * depth to free it.
struct Penetration {
    SceneObject* object = nullptr;
    Vec3 normal{};             // unit, from the other body towards the shape
    float depth = 0;           // metres, > 0
};

// Queries ignore `ignore` and every object below it (a character and its parts).
struct QueryFilter {
    const SceneObject* ignore = nullptr;
    bool hit_triggers = false;
    bool hit_dynamic = true;   // false: only kinematic and still bodies
    bool hit_kinematic = true; // false: no body that moves by its object (a kinematic body, or a
                               // plain collider once it has moved): still ones and, with
                               // hit_dynamic, dynamic ones
};

using ConstraintId = std::uint32_t;  // 0 is none

class PhysicsWorld : public SceneSystem {
public:
    explicit PhysicsWorld(const PhysicsSettings& settings = {});
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world installed in a scene, or nullptr.
    static PhysicsWorld* of(const Scene& scene);

    const PhysicsSettings& settings() const;
    Vec3 gravity() const;

    // --- Queries. They see the bodies as of the last step plus every change
    // made since (new, moved, switched colliders are brought up to date first).
    std::optional<RaycastHit> raycast(const Vec3& from, const Vec3& to, const QueryFilter& filter = {});
    // The point raycast would report, to the bit, and nothing else about the
    // hit; cheaper for short rays (each body's bounds are looked at in turn
    // instead of Bullet's tree).
    std::optional<Vec3> raycast_point(const Vec3& from, const Vec3& to, const QueryFilter& filter = {});
    std::optional<RaycastHit> raycast(const Vec3& from, const Vec3& to, const SceneObject* ignore) {
        return raycast(from, to, QueryFilter{ignore});
    }
    // A sphere moved from `from` to `to`: the first body it touches.
    std::optional<RaycastHit> sphere_cast(const Vec3& from, const Vec3& to, float radius,
                                          const QueryFilter& filter = {});
    // An upright (Y) capsule moved by its centre; `height` is the whole length.
    std::optional<RaycastHit> capsule_cast(const Vec3& from, const Vec3& to, float radius, float height,
                                           const QueryFilter& filter = {});
    // Bodies overlapping an upright capsule at `center` (deepest first per object).
    std::vector<Penetration> capsule_overlaps(const Vec3& center, float radius, float height,
                                              const QueryFilter& filter = {});
    // Objects whose bodies overlap a sphere, in creation order.
    std::vector<SceneObject*> overlap_sphere(const Vec3& center, float radius, const QueryFilter& filter = {});

    // --- Constraints between two rigid bodies (ragdolls). The pivot and axes
    // are in world space, taken with both objects where they stand now. A
    // constraint acts while both bodies are in the world (live, with a solid
    // collider), dynamic or kinematic; the two bodies do not collide with each
    // other. It ends with remove_constraint or when either object is destroyed.
    // Returns 0 (and logs) if a and b are the same body.
    //
    // Cone twist: `axis` is the twist axis (e.g. along the bone); the swing
    // limits are half-angles of the cone about the two axes across it.
    ConstraintId add_cone_twist(RigidBody& a, RigidBody& b, const Vec3& pivot, const Vec3& axis,
                                float swing1_deg, float swing2_deg, float twist_deg);
    // Hinge about `axis` through `pivot`, angle of b relative to a limited to [lo, hi].
    ConstraintId add_hinge(RigidBody& a, RigidBody& b, const Vec3& pivot, const Vec3& axis, float lo_deg,
                           float hi_deg);
    void remove_constraint(ConstraintId id);
    bool has_constraint(ConstraintId id) const;

    // --- Introspection (tests, benchmarks).
    // Seconds spent inside Bullet's stepSimulation so far.
    double bullet_step_seconds() const;
    // Bodies in the Bullet world now (solid bodies and trigger volumes).
    int body_count() const;

    // --- SceneSystem.
    void physics_step(Scene& scene, float dt) override;
    void object_left(SceneObject& object) override;

    // --- Engine use (components call these).
    // The object's colliders or rigid body changed (enabled, shape, material,
    // kinematic flag, liveness): its bodies are rebuilt before the next step.
    void mark_dirty(SceneObject& object);
    // Material only: friction and bounce are updated in place.
    void material_changed(SceneObject& object);
    // Immediate access to a rigid body's Bullet state (false if it has none yet).
    bool read_velocity(const RigidBody& rb, Vec3& linear, Vec3& angular) const;
    void write_velocity(RigidBody& rb, const Vec3* linear, const Vec3* angular);
    void wake(RigidBody& rb);
    bool sleeping(const RigidBody& rb) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
