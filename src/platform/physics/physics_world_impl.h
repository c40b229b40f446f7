// Internal to the physics world (includes Bullet): the state its sources
// share. One PhysicsWorld::Impl holds the Bullet world and an entry per
// object with colliders or a rigid body; its work is split by seam:
//   physics_world.cpp        the public face, the Impl's life and the step
//   physics_bodies.cpp       bodies in and out of the world, their shapes and
//                            settings, kinematic bodies following their
//                            objects, dynamic and free bodies moving theirs
//   physics_constraints.cpp  constraints between two rigid bodies
//   physics_contacts.cpp     touching pairs, step to step, and their reports
//   physics_queries.cpp      ray and shape casts, overlaps
#pragma once

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "physics_shapes.h"
#include "platform/core/scene_object.h"
#include "platform/physics/physics_world.h"

namespace platform {

class Collider;
class RigidBody;

namespace physics {

// Broadphase groups: dynamic bodies meet everything; kinematic and still
// bodies meet dynamic bodies and trigger volumes; trigger volumes meet solids.
constexpr int kGroupDynamic = 1;
constexpr int kGroupFixed = 2;
constexpr int kGroupTrigger = 4;
constexpr int kMaskDynamic = kGroupDynamic | kGroupFixed | kGroupTrigger;
constexpr int kMaskFixed = kGroupDynamic | kGroupTrigger;
constexpr int kMaskTrigger = kGroupDynamic | kGroupFixed;
constexpr float kMinMass = 1e-4f;
// The two parts of an entry; a body's user index is slot * 2 + part.
constexpr int kSolid = 0;
constexpr int kTrigger = 1;

inline btTransform pose_of(const SceneObject& o) { return btTransform(to_bt(o.rotation()), to_bt(o.position())); }

// Group test, and no pairs between an object's solid body and its own
// trigger volume (the user index is slot * 2 + part).
struct OverlapFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
            !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
            return false;
        const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
        const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
        return (oa->getUserIndex() >> 1) != (ob->getUserIndex() >> 1);
    }
};

struct Part {
    std::unique_ptr<btRigidBody> body;  // kept across rebuilds (constraints hold it)
    ShapeSet shape;
    Vec3 scale{1, 1, 1};         // lossy scale the shape was built with
    std::uint64_t stamp = 0;     // object's world_version when last placed (kinematic and trigger parts)
    std::uint32_t presence = 0;  // 0: not in the world; new each time it enters (new contacts)
    int list_index = -1;         // in followers (kinematic and trigger parts)
    int rb_index = -1;           // in kinematic_rbs (a kinematic rigid body's solid part)
    bool dynamic = false;
    bool is_static = false;      // a plain collider that has not moved yet: a static Bullet body
};

// Rigid body fields as last given to Bullet.
struct Applied {
    float mass = -1, linear = -1, angular = -1;
    bool gravity = true, freeze = false, ccd = false;
};

struct Entry {
    SceneObject* object = nullptr;  // nullptr: a free slot
    RigidBody* rb = nullptr;
    Part parts[2];                  // solid body, trigger volume
    bool dirty = false;
    bool was_active = false;        // the dynamic body moved in the last step
    bool mass_warned = false;
    std::uint64_t own_version = 0;   // object's transform_version after the last write-back
    std::uint64_t parent_stamp = 0;  // the parent's world_version then
    int dyn_index = -1;             // in dynamics
    int free_index = -1;            // in free_bodies
    Applied applied;
    std::vector<ConstraintId> constraints;
};

struct Constraint {
    int slot_a = -1, slot_b = -1;
    bool hinge = false;
    btTransform frame_a, frame_b;  // in each body's own frame
    float limit1 = 0, limit2 = 0, limit3 = 0;  // radians
    std::unique_ptr<btTypedConstraint> bt;     // while both bodies are in the world
};

// A touching pair: presences (low, high) in the key, and their parts.
struct Pair {
    std::uint64_t key;
    std::uint32_t part_lo, part_hi;
    bool operator==(const Pair& o) const { return key == o.key; }
};

enum class EventKind : std::uint8_t { TriggerEnter, TriggerExit, CollisionEnter };

// A contact report; side a is the object created first, and hears first.
struct Event {
    std::uint32_t part_a, part_b;
    std::uint32_t presence_a, presence_b;
    EventKind kind;
    std::uint64_t id_a = 0, id_b = 0;  // the objects' creation order
};

}  // namespace physics

struct PhysicsWorld::Impl {
    using Part = physics::Part;
    using Entry = physics::Entry;
    using Constraint = physics::Constraint;
    using Pair = physics::Pair;
    using Event = physics::Event;

    PhysicsSettings settings;
    physics::OverlapFilter filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    physics::ShapeCache shapes;

    std::vector<Entry> entries;
    std::vector<int> free_slots;
    std::unordered_map<const SceneObject*, int> slot_of;
    std::vector<int> dirty, dirty_batch;
    std::vector<int> dynamics;             // slots with a dynamic body in the world
    std::vector<int> free_bodies;          // slots of live dynamic rigid bodies without a solid body
    // Kinematic parts and trigger volumes in the world, in the order they are
    // brought along each step. Their objects are watched for moves
    // (Scene::watch_moves): a step looks only at those that moved.
    std::vector<std::uint32_t> followers;
    std::vector<std::uint32_t> kinematic_rbs;  // the followers that are kinematic rigid bodies
    std::vector<SceneObject*> moved;           // scratch of follow_transforms
    std::vector<std::uint32_t> to_follow;      // scratch of follow_transforms
    std::vector<std::uint8_t> follow_marks;    // scratch of follow_transforms, by list index
    std::uint32_t next_presence = 1;

    std::vector<Pair> raw, prev_raw, sorted, prev_sorted;
    std::vector<Event> events;
    std::map<ConstraintId, Constraint> constraints;
    ConstraintId next_constraint = 1;

    std::vector<Collider*> solid_scratch, trigger_scratch;
    std::vector<std::string> errors;

    // The broadphase bounds of every body, as Bullet's tree holds them, for
    // queries that look at the bodies one by one (raycast_point). Out of
    // date after each step and each body in or out of the world.
    struct Bounds {
        float lo[3], hi[3];
        const btCollisionObject* co;
    };
    std::vector<Bounds> bounds;
    bool bounds_stale = true;

    double step_seconds = 0;
    std::uint64_t steps = 0;
    float dt = 0.02f;

    explicit Impl(const PhysicsSettings& s);
    ~Impl();

    Part& part(std::uint32_t id) { return entries[id >> 1].parts[id & 1]; }
    void log(const SceneObject& o, const std::string& what);

    // --- The step (physics_world.cpp).
    void step(Scene& scene, float step_dt);

    // --- Bodies (physics_bodies.cpp).
    int slot_for(SceneObject& o, bool create);
    void mark_dirty(SceneObject& o);
    // Rebuilds the bodies of every object marked dirty (also those marked meanwhile).
    void flush();
    void rebuild(int slot);
    // Brings one part of an object in line with its colliders.
    void build_part(int slot, int which, const std::vector<Collider*>& colliders, physics::ShapeUse use,
                    const Vec3& scale);
    bool give_shape(int slot, int which, const std::vector<Collider*>& colliders, physics::ShapeUse use,
                    const Vec3& scale);
    void enter_dynamic(int slot, std::uint32_t old_presence, btVector3 keep_v, btVector3 keep_w);
    void enter_kinematic(int slot, int which);
    void leave_world(int slot, int which);
    void list_remove(std::vector<std::uint32_t>& list, int& index);
    void update_watch(int slot);
    void apply_material(Part& p, const Collider& c);
    void apply_body_settings(Entry& e, bool all);
    void wake_around(const btRigidBody& b);
    void set_free(int slot, bool free);
    void free_slot(int slot);
    void follow_transforms(Scene& scene);
    void prepare_dynamics();
    void move_free_bodies();
    void write_back();

    // --- Constraints (physics_constraints.cpp).
    void activate(Constraint& c);
    void deactivate(Constraint& c);
    void remove_constraint(ConstraintId id);
    ConstraintId add_constraint(RigidBody& ra, RigidBody& rb, const Vec3& pivot, const Vec3& axis, bool hinge,
                                float l1, float l2, float l3);

    // --- Contacts (physics_contacts.cpp).
    // The step's touching pairs into `raw`, and the reports they give into `events`.
    void collect_contacts();
    void take_pairs();
    void compare_pairs();
    void order_events();
    bool still_valid(const Event& ev);
    void deliver(const Event& ev, std::uint32_t to, std::uint32_t from);
    void dispatch();

    // --- Queries (physics_queries.cpp).
    void refresh_bounds();
    bool accepts(const btCollisionObject* co, const QueryFilter& f) const;
    RaycastHit hit_of(const btCollisionObject* co, const btVector3& point, const btVector3& normal, float distance);
    std::optional<RaycastHit> sweep(btConvexShape& shape, const Vec3& from, const Vec3& to, const QueryFilter& f);
    // Contacts of a temporary shape at `center` with every accepted body.
    template <class Fn>
    void contacts_of(btCollisionShape& shape, const Vec3& center, const QueryFilter& f, Fn&& fn);
};

}  // namespace platform
