/*
 * Runs the physics of a scene on a Bullet world, keeping Bullet bodies and scene objects in step.
 * Marking an object dirty only queues its slot; flush rebuilds its solid body and trigger volume,
 * and the step and the ray, sweep and overlap queries flush first. A step brings moved objects to
 * their bodies, runs Bullet, writes dynamic poses back, then compares the touching pairs with the
 * last step's and calls the contact hooks. Bodies without a shape are moved by hand. Slots link
 * the lists to the entries, and presence numbers tell one stay in the world from the next.
 */
#include "platform/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/physics/collider.h"
#include "platform/services/debug_log.h"
#include "physics_shapes.h"
#include "platform/physics/rigid_body.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace platform {

using physics::from_bt;
using physics::to_bt;

namespace {

// Broadphase groups: dynamic bodies meet everything; kinematic and still
// bodies meet dynamic bodies and trigger volumes; trigger volumes meet solids.
constexpr int kGroupDynamic = 1;
constexpr int kGroupFixed = 2;
constexpr int kGroupTrigger = 4;
constexpr int kMaskDynamic = kGroupDynamic | kGroupFixed | kGroupTrigger;
constexpr int kMaskFixed = kGroupDynamic | kGroupTrigger;
constexpr int kMaskTrigger = kGroupDynamic | kGroupFixed;
// Bullet takes mass 0 to mean a static body, and free bodies divide by the mass, so a dynamic body
// never gets less than this.
constexpr float kMinMass = 1e-4f;
// These two values index Entry::parts and are also the low bit of a part id: slot 5 has part ids
// 10 (solid) and 11 (trigger), and 11 >> 1 gives 5 back.
constexpr int kSolid = 0;
constexpr int kTrigger = 1;

// Position and rotation only. Scale is built into the shape, so a change of scale needs a rebuild,
// not a new pose.
btTransform pose_of(const SceneObject& o) { return btTransform(to_bt(o.rotation()), to_bt(o.position())); }

// An exact test on purpose: a force or impulse however small still counts and wakes the body.
bool is_zero(const Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Group test, and no pairs between an object's solid body and its own
// trigger volume (the user index is slot * 2 + part).
struct OverlapFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        // Both sides must agree. Two fixed bodies give 2 & 5 = 0 and are dropped; a dynamic and a
        // fixed one give 1 & 5 = 1 and 2 & 7 = 2 and pass.
        if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
            !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
            return false;
        const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
        const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
        // Shifting off the part bit leaves the slot, so equal values mean two parts of one object.
        return (oa->getUserIndex() >> 1) != (ob->getUserIndex() >> 1);
    }
};

// One of an object's two Bullet bodies with the shape it uses. The body points into `shape`, so
// the shape may be replaced only once the body has been given another shape or none.
struct Part {
    std::unique_ptr<btRigidBody> body;  // kept across rebuilds (constraints hold it)
    physics::ShapeSet shape;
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
    // These hold the values as the RigidBody had them, before clamping, so a mass or damping that
    // is out of range is not applied anew each step.
    float mass = -1, linear = -1, angular = -1;
    bool gravity = true, freeze = false, ccd = false;
};

// All the world knows about one object, found by slot. Entries live in a vector that can grow when
// a slot is created, so a reference to one must not be held across slot_for with create set; the
// Bullet bodies are on the heap and stay put.
struct Entry {
    SceneObject* object = nullptr;  // nullptr: a free slot
    RigidBody* rb = nullptr;
    Part parts[2];                  // solid body, trigger volume
    // True while the slot waits in the `dirty` list; it keeps a slot from being queued twice.
    bool dirty = false;
    bool was_active = false;        // the dynamic body moved in the last step
    bool mass_warned = false;
    // A transform_version that differs from this one means something other than write_back has
    // moved the object.
    std::uint64_t own_version = 0;   // object's transform_version after the last write-back
    std::uint64_t parent_stamp = 0;  // the parent's world_version then
    int dyn_index = -1;             // in dynamics
    int free_index = -1;            // in free_bodies
    Applied applied;
    std::vector<ConstraintId> constraints;
};

// The lasting record of a joint. The Bullet constraint in `bt` comes and goes with the bodies, and
// is made again from the frames and limits kept here.
struct Constraint {
    int slot_a = -1, slot_b = -1;
    bool hinge = false;
    btTransform frame_a, frame_b;  // in each body's own frame
    // For a hinge these are the low and high angle and an unused third; for a cone twist they are
    // swing, swing and twist.
    float limit1 = 0, limit2 = 0, limit3 = 0;  // radians
    std::unique_ptr<btTypedConstraint> bt;     // while both bodies are in the world
};

// A touching pair: presences (low, high) in the key, and their parts.
struct Pair {
    // Presences 3 and 7 give 0x0000000300000007, so sorting by key sorts by the lower presence
    // first.
    std::uint64_t key;
    std::uint32_t part_lo, part_hi;
    // The key alone is enough: a presence number belongs to one part, so the same key means the
    // same parts.
    bool operator==(const Pair& o) const { return key == o.key; }
};

// Solid bodies report only the start of a contact, so there is no kind for its end.
enum class EventKind : std::uint8_t { TriggerEnter, TriggerExit, CollisionEnter };

// A contact report; side a is the object created first, and hears first.
struct Event {
    // Slots can be freed or reused while events are delivered. The presences recorded here show
    // whether the parts are still the ones that touched.
    std::uint32_t part_a, part_b;
    std::uint32_t presence_a, presence_b;
    EventKind kind;
    std::uint64_t id_a = 0, id_b = 0;  // the objects' creation order
};

}  // namespace

// The order of the members matters: they are destroyed from the last to the first, so the Bullet
// world goes before the solver, broadphase, dispatcher and configuration it holds pointers to.
struct PhysicsWorld::Impl {
    PhysicsSettings settings;
    OverlapFilter filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    physics::ShapeCache shapes;

    std::vector<Entry> entries;
    // Slots of destroyed objects, reused before `entries` grows.
    std::vector<int> free_slots;
    std::unordered_map<const SceneObject*, int> slot_of;
    // Two lists that flush swaps, so that marking an object during a rebuild does not change the
    // list being walked.
    std::vector<int> dirty, dirty_batch;
    // Unordered, like `free_bodies`: an element is removed by moving the last one into its place,
    // and each entry keeps its own index so that no search is needed.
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
    // Starts at 1 because presence 0 means the part is out of the world.
    std::uint32_t next_presence = 1;

    // The raw lists are in the dispatcher's order and serve a quick test for no change; the sorted
    // ones have each pair once and are merged to find what began and ended.
    std::vector<Pair> raw, prev_raw, sorted, prev_sorted;
    std::vector<Event> events;
    // A std::map keeps its elements in place, so a reference to one constraint survives the adding
    // or removing of others.
    std::map<ConstraintId, Constraint> constraints;
    // Starts at 1 because add_constraint returns 0 when it fails.
    ConstraintId next_constraint = 1;

    // Filled by rebuild and handed on to build_part; they are members only to reuse their memory.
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

    explicit Impl(const PhysicsSettings& s) : settings(s) {
        world.setGravity(to_bt(s.gravity));
        world.getSolverInfo().m_numIterations = s.solver_iterations;
        // Only bodies that move get their bounds updated; the world wakes
        // every body it moves.
        world.setForceUpdateAllAabbs(false);
        // The pair cache keeps just the pointer, so the filter has to live as long as the world
        // does.
        world.getPairCache()->setOverlapFilterCallback(&filter);
    }

    ~Impl() {
        // Constraints go first, because removing one touches both of its bodies. The bodies must
        // then leave by hand: `entries` is destroyed before `world`, which would be left listing
        // freed bodies.
        for (auto& [id, c] : constraints) {
            if (c.bt) world.removeConstraint(c.bt.get());
        }
        constraints.clear();
        for (Entry& e : entries) {
            for (Part& p : e.parts) {
                if (p.presence) world.removeRigidBody(p.body.get());
            }
        }
    }

    // Turns a part id into its part: id 11 is entries[5].parts[1]. The id must belong to an
    // existing slot, as nothing is checked.
    Part& part(std::uint32_t id) { return entries[id >> 1].parts[id & 1]; }

    void log(const SceneObject& o, const std::string& what) {
        if (DebugLog* l = o.scene().services().log) l->write("physics: " + o.path() + ": " + what);
    }

    // Finds the slot of an object, or makes one if `create` is set; otherwise an unknown object
    // gives -1. A new slot has no bodies until the object is marked dirty and flushed.
    int slot_for(SceneObject& o, bool create) {
        auto it = slot_of.find(&o);
        if (it != slot_of.end()) return it->second;
        if (!create) return -1;
        int slot;
        if (!free_slots.empty()) {
            slot = free_slots.back();
            free_slots.pop_back();
        } else {
            slot = static_cast<int>(entries.size());
            entries.emplace_back();
        }
        // A reused slot must not inherit anything from its last owner.
        entries[slot] = Entry{};
        entries[slot].object = &o;
        slot_of.emplace(&o, slot);
        return slot;
    }

    // Queues the object for a rebuild and gives it a slot on first use. Several changes before the
    // next flush cost one rebuild.
    void mark_dirty(SceneObject& o) {
        const int slot = slot_for(o, true);
        Entry& e = entries[slot];
        if (e.dirty) return;
        e.dirty = true;
        dirty.push_back(slot);
    }

    void flush() {
        // Repeated until nothing is queued, so slots marked while a batch is being rebuilt are
        // handled in the same flush.
        while (!dirty.empty()) {
            dirty_batch.swap(dirty);
            for (int slot : dirty_batch) {
                Entry& e = entries[slot];
                // A queued slot may have been freed since, or freed, reused and queued again. The
                // cleared flag or missing object skips the stale turn, so a slot listed twice is
                // rebuilt once.
                if (!e.object || !e.dirty) continue;
                // Cleared before the rebuild, so that a mark made during it queues the slot again
                // and is not lost.
                e.dirty = false;
                rebuild(slot);
            }
            dirty_batch.clear();
        }
    }

    // --- Bodies in and out of the world.

    void list_remove(std::vector<std::uint32_t>& list, int& index) {
        // The last element fills the gap. `index` is a reference into the part being removed, so
        // it is set to -1 at the end; this also comes out right when that part is itself the last
        // element.
        const std::uint32_t moved = list.back();
        list[index] = moved;
        part(moved).list_index = index;
        list.pop_back();
        index = -1;
    }

    // Takes one part out of the world but keeps its body, shape and constraint records for a later
    // return. A part already outside is left alone, so callers need not check first.
    void leave_world(int slot, int which) {
        Entry& e = entries[slot];
        Part& p = e.parts[which];
        if (!p.presence) return;
        if (which == kSolid) {
            // Bullet must not solve a constraint with a body that is gone. The records stay, and
            // build_part activates them again.
            for (ConstraintId id : e.constraints) deactivate(constraints.at(id));
        }
        world.removeRigidBody(p.body.get());
        bounds_stale = true;
        // Bodies resting on it (asleep) would hang in the air without it.
        if (which == kSolid) wake_around(*p.body);
        // Must come before update_watch below, which counts the parts that still have a presence.
        p.presence = 0;
        if (p.dynamic) {
            // Removal by moving the last slot into the gap. If this slot is the last one, it
            // writes its own index and then loses it.
            const int last = dynamics.back();
            dynamics[e.dyn_index] = last;
            entries[last].dyn_index = e.dyn_index;
            dynamics.pop_back();
            e.dyn_index = -1;
        } else {
            list_remove(followers, p.list_index);
            if (p.rb_index >= 0) {
                // kinematic_rbs is a second list over the same parts, so it needs the same swap
                // with its own index.
                const std::uint32_t moved_id = kinematic_rbs.back();
                kinematic_rbs[p.rb_index] = moved_id;
                part(moved_id).rb_index = p.rb_index;
                kinematic_rbs.pop_back();
                p.rb_index = -1;
            }
            update_watch(slot);
        }
    }

    // An object is watched for moves while one of its parts follows it.
    void update_watch(int slot) {
        // Has to run after each change of a part's presence. It looks at both parts, since a
        // trigger volume may still follow after the solid body has left.
        Entry& e = entries[slot];
        bool follows = false;
        for (const Part& p : e.parts) follows = follows || (p.presence && !p.dynamic);
        e.object->scene().watch_moves(*e.object, follows);
    }

    // The collider's own friction and bounciness decide, with the world's defaults passed in. A
    // part has one material, so of several colliders just one counts.
    void apply_material(Part& p, const Collider& c) {
        p.body->setFriction(c.effective_friction(settings.default_friction));
        p.body->setRestitution(c.effective_bounciness(settings.default_bounciness));
    }

    // Gives the rigid body fields to Bullet where they differ from the last time.
    void apply_body_settings(Entry& e, bool all) {
        // `all` is set after a rebuild, since inertia and the continuous collision sizes depend on
        // the shape and must be worked out again even if no field has changed. Each step passes
        // false and applies the differences.
        RigidBody& rb = *e.rb;
        Part& p = e.parts[kSolid];
        btRigidBody& b = *p.body;
        Applied& a = e.applied;
        if (all || rb.mass != a.mass) {
            float m = rb.mass;
            // Written as a negated test so that a NaN mass is caught too. The warning is given
            // once per entry.
            if (!(m >= kMinMass)) {
                if (!e.mass_warned) log(*e.object, "RigidBody mass " + std::to_string(m) + " is too small; using 0.0001");
                e.mass_warned = true;
                m = kMinMass;
            }
            // The moment of inertia follows from mass and shape together, so the body must already
            // have its shape.
            btVector3 inertia(0, 0, 0);
            b.getCollisionShape()->calculateLocalInertia(m, inertia);
            b.setMassProps(m, inertia);
            b.updateInertiaTensor();
            // The raw mass is remembered, not the clamped one; otherwise a mass of 0 would differ
            // from 0.0001 each step and be applied again.
            a.mass = rb.mass;
        }
        if (all || rb.linear_damping != a.linear || rb.angular_damping != a.angular) {
            b.setDamping(clamp01(rb.linear_damping), clamp01(rb.angular_damping));
            a.linear = rb.linear_damping;
            a.angular = rb.angular_damping;
        }
        if (all || rb.use_gravity != a.gravity) {
            // The flag is needed besides the zero gravity: addRigidBody gives the world's gravity
            // to a dynamic body that does not have it set.
            if (rb.use_gravity) {
                b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
                b.setGravity(to_bt(settings.gravity));
            } else {
                b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
                b.setGravity(btVector3(0, 0, 0));
            }
            a.gravity = rb.use_gravity;
        }
        if (all || rb.freeze_rotation != a.freeze) {
            b.setAngularFactor(rb.freeze_rotation ? 0.0f : 1.0f);
            // A zero angular factor stops new spin but leaves the present one, so that is cleared
            // by hand.
            if (rb.freeze_rotation) b.setAngularVelocity(btVector3(0, 0, 0));
            a.freeze = rb.freeze_rotation;
        }
        if (all || rb.continuous != a.ccd) {
            if (rb.continuous) {
                btVector3 lo, hi;
                b.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
                const btVector3 ext = (hi - lo) * 0.5f;
                // Half the smallest side of the shape's bounds. For bounds of 1 by 0.4 by 2 this
                // is 0.2, so sweeping starts when a step moves the body more than 0.1 and uses a
                // sphere of radius 0.16, which fits inside the shape.
                const float r = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
                b.setCcdMotionThreshold(r * 0.5f);
                b.setCcdSweptSphereRadius(r * 0.8f);
            } else {
                // A threshold of 0 turns the sweep off in Bullet.
                b.setCcdMotionThreshold(0);
                b.setCcdSweptSphereRadius(0);
            }
            a.ccd = rb.continuous;
        }
    }

    // Brings one part of an object in line with its colliders.
    void build_part(int slot, int which, const std::vector<Collider*>& colliders, physics::ShapeUse use,
                    const Vec3& scale) {
        // Takes the part out of the world, gives it a fresh shape, and puts it back as a dynamic,
        // fixed or trigger body. With no colliders, or no usable shape, it stays out. No slot is
        // created on the way, so the reference stays good.
        Entry& e = entries[slot];
        SceneObject& o = *e.object;
        Part& p = e.parts[which];
        // Remembered because leave_world sets it to 0; it decides below whether this is a rebuild
        // or an entry.
        const std::uint32_t old_presence = p.presence;
        btVector3 keep_v(0, 0, 0), keep_w(0, 0, 0);
        if (old_presence) {
            // A rebuild must not stop a moving body, so the velocities are read before it leaves.
            keep_v = p.body->getLinearVelocity();
            keep_w = p.body->getAngularVelocity();
            leave_world(slot, which);
        }
        if (colliders.empty()) {
            // The body outlives its shape here, so its pointer is cleared before the shape is
            // freed.
            if (p.body) p.body->setCollisionShape(nullptr);
            p.shape = {};
            // p.dynamic still tells what the part was before this call, as it is set further down.
            if (old_presence && p.dynamic && e.rb && o.live()) {
                // A free body from now on: it flies on with the velocity it had.
                e.rb->cached_velocity = from_bt(keep_v);
                e.rb->cached_angular_velocity = from_bt(keep_w);
                // The flags tell a later build that the cached velocities count; without them the
                // body would start at rest.
                e.rb->velocity_set = e.rb->angular_velocity_set = true;
            }
            return;
        }
        physics::ShapeSet fresh;
        errors.clear();
        const bool ok = physics::build_shape(colliders, scale, use, settings.shape_margin, shapes, fresh, errors);
        // Logged even when a shape was made, since one bad collider may have been left out while
        // the others are used.
        for (const std::string& err : errors) log(o, err);
        if (!ok) {
            if (p.body) p.body->setCollisionShape(nullptr);
            p.shape = {};
            return;
        }
        if (!p.body) {
            // Made with no mass and no motion state: the mass comes from the settings below, and
            // poses are set and read directly on the body.
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, fresh.root);
            p.body = std::make_unique<btRigidBody>(info);
            // The index stays right for the body's whole life, as a body never changes its slot or
            // part.
            p.body->setUserIndex(slot * 2 + which);
        } else {
            p.body->setCollisionShape(fresh.root);
        }
        // Frees the old shape, so it must wait until the body points to the new one. The root
        // pointer stays valid through the move because the shapes are on the heap.
        p.shape = std::move(fresh);
        p.scale = scale;
        btRigidBody& b = *p.body;
        const btTransform pose = pose_of(o);
        b.setWorldTransform(pose);
        // With both poses equal, Bullet sees no movement in the placing itself and derives no
        // velocity from it.
        b.setInterpolationWorldTransform(pose);
        apply_material(p, *colliders.front());
        b.setSleepingThresholds(settings.linear_sleep_threshold, settings.angular_sleep_threshold);
        const bool dynamic = use == physics::ShapeUse::Dynamic;
        // The same body can change between dynamic and kinematic, so the marks of its former kind
        // are cleared first.
        int flags = b.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                               btCollisionObject::CF_NO_CONTACT_RESPONSE);
        p.dynamic = dynamic;
        if (dynamic) {
            b.setCollisionFlags(flags);
            // Must come before addRigidBody, which looks at the gravity flag and at whether the
            // body is static.
            apply_body_settings(e, true);
            RigidBody& rb = *e.rb;
            // Entering the world, the body starts with the velocity set or flown with while it had
            // none. One that was already inside keeps the velocity read above.
            if (!old_presence) {
                keep_v = rb.velocity_set ? to_bt(rb.cached_velocity) : btVector3(0, 0, 0);
                keep_w = rb.angular_velocity_set ? to_bt(rb.cached_angular_velocity) : btVector3(0, 0, 0);
            }
            // The stored velocities are used up here; left set, they would come back at a later
            // entry.
            rb.velocity_set = rb.angular_velocity_set = false;
            b.setLinearVelocity(keep_v);
            b.setAngularVelocity(rb.freeze_rotation ? btVector3(0, 0, 0) : keep_w);
            world.addRigidBody(&b, kGroupDynamic, kMaskDynamic);
            bounds_stale = true;
            e.dyn_index = static_cast<int>(dynamics.size());
            dynamics.push_back(slot);
            // Marks the present pose as known, so that prepare_dynamics does not take it for a
            // move by a script.
            e.own_version = o.transform_version();
            e.parent_stamp = o.parent() ? o.parent()->world_version() : 0;
            // Makes sure of a write-back after the next step, even if the body falls asleep in it.
            e.was_active = true;
        } else {
            // Kinematic: no mass, moved by the world from its object's transform.
            // A plain solid collider starts as a static body (cheaper for
            // Bullet: resting contacts with it need no solver body of its own)
            // and turns kinematic the first time its object moves.
            b.setMassProps(0, btVector3(0, 0, 0));
            p.is_static = which == kSolid && !e.rb;
            flags |= p.is_static ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
            if (which == kTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            // Set after setMassProps, which marks a body of mass 0 as static; writing all the
            // flags here leaves a kinematic part without that mark.
            b.setCollisionFlags(flags);
            b.setLinearVelocity(btVector3(0, 0, 0));
            b.setAngularVelocity(btVector3(0, 0, 0));
            if (which == kTrigger) {
                world.addRigidBody(&b, kGroupTrigger, kMaskTrigger);
            } else {
                world.addRigidBody(&b, kGroupFixed, kMaskFixed);
            }
            bounds_stale = true;
            // The pose has just been taken from this version, so following begins with the next
            // change.
            p.stamp = o.world_version();
            p.list_index = static_cast<int>(followers.size());
            followers.push_back(static_cast<std::uint32_t>(slot * 2 + which));
            // These are looked at each step even when they have not moved, because is_kinematic
            // may have been switched and pending forces must be dropped.
            if (which == kSolid && e.rb) {
                p.rb_index = static_cast<int>(kinematic_rbs.size());
                kinematic_rbs.push_back(static_cast<std::uint32_t>(slot * 2 + which));
            }
        }
        if (p.is_static) {
            // Bullet keeps static bodies asleep; the bodies resting where it
            // appears are woken instead, so that they meet it.
            b.forceActivationState(ISLAND_SLEEPING);
            wake_around(b);
        } else {
            // Awake for a while, so that it meets bodies resting where it appears.
            b.forceActivationState(ACTIVE_TAG);
            b.setDeactivationTime(0);
        }
        // A rebuild keeps the number, so a contact that lasts through it has the same key and is
        // not reported as a new one. Only a real entry gets a new number.
        p.presence = old_presence ? old_presence : next_presence++;
        b.setUserIndex2(static_cast<int>(p.presence));  // read by the contact scan without a lookup
        if (!dynamic) update_watch(slot);
        if (which == kSolid) {
            // activate needs this part's presence, so it runs after that is set. Constraints whose
            // other body is still outside are made when that one enters.
            for (ConstraintId id : e.constraints) activate(constraints.at(id));
        }
    }

    // Wakes the moving bodies whose bounds overlap those of `b`.
    void wake_around(const btRigidBody& b) {
        // Bodies that Bullet does not move itself are passed over; returning true goes on to the
        // next overlap.
        struct Waker : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* proxy) override {
                auto* co = static_cast<btCollisionObject*>(proxy->m_clientObject);
                if (!co->isStaticOrKinematicObject()) co->activate(true);
                return true;
            }
        } waker;
        // Worked out from shape and pose rather than from the broadphase, so it also serves a body
        // that has just left the world. The body must still have its shape.
        btVector3 lo, hi;
        b.getCollisionShape()->getAabb(b.getWorldTransform(), lo, hi);
        world.getBroadphase()->aabbTest(lo, hi, waker);
    }

    void rebuild(int slot) {
        // Sorts the object's components into solid and trigger colliders and builds both parts
        // from them. For an object that is not live both lists stay empty, so both parts leave the
        // world.
        Entry& e = entries[slot];
        SceneObject& o = *e.object;
        const bool live = o.live();
        solid_scratch.clear();
        trigger_scratch.clear();
        RigidBody* rb = nullptr;
        for (const auto& c : o.components()) {
            Component* comp = c.get();
            if (auto* col = dynamic_cast<Collider*>(comp)) {
                if (live && col->enabled()) (col->is_trigger ? trigger_scratch : solid_scratch).push_back(col);
            } else if (!rb) {
                // The first RigidBody found is the one used; any further ones are ignored.
                rb = dynamic_cast<RigidBody*>(comp);
            }
        }
        e.rb = rb;
        // Lets the velocity and sleep functions find the entry from the RigidBody without a map
        // lookup.
        if (rb) rb->body_slot = slot;
        const Vec3 scale = o.lossy_scale();
        const bool dynamic = rb && !rb->is_kinematic;
        build_part(slot, kSolid, solid_scratch, dynamic ? physics::ShapeUse::Dynamic : physics::ShapeUse::Kinematic,
                   scale);
        build_part(slot, kTrigger, trigger_scratch, physics::ShapeUse::Trigger, scale);
        // Decided after the solid part is built: a dynamic body that got no shape, for whatever
        // reason, is moved by hand from now on.
        set_free(slot, live && dynamic && !e.parts[kSolid].presence);
    }

    void set_free(int slot, bool free) {
        // Puts the slot in or out of free_bodies. Asking for the state it is in does nothing, so
        // callers may ask each time.
        Entry& e = entries[slot];
        if (free == (e.free_index >= 0)) return;
        if (free) {
            e.free_index = static_cast<int>(free_bodies.size());
            free_bodies.push_back(slot);
        } else {
            const int last = free_bodies.back();
            free_bodies[e.free_index] = last;
            entries[last].free_index = e.free_index;
            free_bodies.pop_back();
            e.free_index = -1;
        }
    }

    // Free bodies move as Bullet moves a body in empty space: forces and
    // gravity into the velocity, damping, then the pose by the velocity.
    void move_free_bodies() {
        // The list is not changed while it is walked: a body switched to kinematic is only marked,
        // and the next flush takes it out.
        for (int slot : free_bodies) {
            Entry& e = entries[slot];
            RigidBody& rb = *e.rb;
            SceneObject& o = *e.object;
            if (rb.is_kinematic) {
                mark_dirty(o);
                continue;
            }
            const float m = std::max(rb.mass, kMinMass);
            Vec3 v = rb.cached_velocity;
            // A force acts over the step, an impulse at once. With a mass of 2 and a step of 0.02,
            // a force of 10 adds 0.1 to the velocity, and an impulse of 10 adds 5.
            v += rb.pending_force * (dt / m) + rb.pending_impulse * (1.0f / m);
            rb.pending_force = {};
            rb.pending_impulse = {};
            // Gravity is an acceleration, so the mass plays no part.
            if (rb.use_gravity) v += settings.gravity * dt;
            // The power makes damping independent of the step length: at 0.5 a step of 0.02 keeps
            // about 0.986 of the velocity, and a full second keeps half.
            v = v * std::pow(1.0f - clamp01(rb.linear_damping), dt);
            Vec3 w = rb.freeze_rotation ? Vec3{} : rb.cached_angular_velocity;
            w = w * std::pow(1.0f - clamp01(rb.angular_damping), dt);
            rb.cached_velocity = v;
            rb.cached_angular_velocity = w;
            // Marks the velocities as current, so that build_part hands them to Bullet once the
            // object gets a solid body.
            rb.velocity_set = rb.angular_velocity_set = true;
            o.set_position(o.position() + v * dt);
            // The angle turned in this step, in radians. At 3.14159 per second and a step of 0.02
            // it is about 0.063, handed on as 3.6 degrees. The test below also keeps a zero spin
            // from dividing by its length.
            const float turn = length(w) * dt;
            if (turn > 1e-7f)
                o.set_rotation(normalized(Quat::axis_angle(w / length(w), turn * 180.0f / kPi) * o.rotation()));
        }
    }

    void free_slot(int slot) {
        Entry& e = entries[slot];
        // A copy, because remove_constraint erases from the entry's own list.
        const std::vector<ConstraintId> ids = e.constraints;
        for (ConstraintId id : ids) remove_constraint(id);
        // Both parts leave while the entry still has its object, which update_watch needs.
        leave_world(slot, kSolid);
        leave_world(slot, kTrigger);
        if (e.rb && e.rb->body_slot == slot) e.rb->body_slot = -1;
        set_free(slot, false);
        slot_of.erase(e.object);
        // Destroys the bodies and resets both presences to 0, so events still waiting for this
        // slot no longer match.
        entries[slot] = Entry{};
        free_slots.push_back(slot);
    }

    // --- Constraints.

    void activate(Constraint& c) {
        // Makes the Bullet constraint once both solid bodies are in the world. It is called when
        // either one enters, so the first call may do nothing and the second completes it.
        if (c.bt) return;
        Part& a = entries[c.slot_a].parts[kSolid];
        Part& b = entries[c.slot_b].parts[kSolid];
        if (!a.presence || !b.presence) return;
        if (c.hinge) {
            auto* h = new btHingeConstraint(*a.body, *b.body, c.frame_a, c.frame_b, false);
            h->setLimit(c.limit1, c.limit2);
            c.bt.reset(h);
        } else {
            auto* k = new btConeTwistConstraint(*a.body, *b.body, c.frame_a, c.frame_b);
            k->setLimit(c.limit1, c.limit2, c.limit3);
            c.bt.reset(k);
        }
        // The true switches off collisions between the two joined bodies.
        world.addConstraint(c.bt.get(), true);
    }

    void deactivate(Constraint& c) {
        // Drops the Bullet constraint but keeps the record, so that activate can make it again.
        if (!c.bt) return;
        world.removeConstraint(c.bt.get());
        c.bt.reset();
    }

    // Removes a constraint for good, from both entries' lists as well. An unknown id, or one
    // removed already, is ignored.
    void remove_constraint(ConstraintId id) {
        auto it = constraints.find(id);
        if (it == constraints.end()) return;
        deactivate(it->second);
        for (int slot : {it->second.slot_a, it->second.slot_b}) {
            auto& list = entries[slot].constraints;
            list.erase(std::remove(list.begin(), list.end(), id), list.end());
        }
        constraints.erase(it);
    }

    ConstraintId add_constraint(RigidBody& ra, RigidBody& rb, const Vec3& pivot, const Vec3& axis, bool hinge,
                                float l1, float l2, float l3) {
        // Turns a pivot and axis in the world into one frame per body and stores the record. The
        // constraint starts to act once both solid bodies are in the world, which may be later
        // than this call.
        SceneObject& oa = ra.object();
        SceneObject& ob = rb.object();
        if (&oa == &ob) {
            log(oa, "a constraint needs two different bodies");
            return 0;
        }
        // Only the slot numbers are kept: creating the second slot may move the entries, so a
        // reference to the first would be lost.
        const int sa = slot_for(oa, true);
        const int sb = slot_for(ob, true);
        // Brings waiting bodies into the world, so that activate below can find them.
        flush();
        btVector3 n = to_bt(normalized(axis));
        // A normalized axis has a squared length of about 1, so anything under 0.5 had no usable
        // direction.
        if (n.length2() < 0.5f) {
            log(oa, "constraint axis is zero; using Y");
            n = btVector3(0, 1, 0);
        }
        btVector3 p, q;
        // Gives two unit vectors at right angles to the axis and to each other, which completes
        // the frame.
        btPlaneSpace1(n, p, q);
        btMatrix3x3 basis;
        if (hinge) {
            // setValue takes rows, while the axes have to be the columns. Both orders, p q n and n
            // p q, are right-handed, so the basis is a rotation and not a mirror image.
            basis.setValue(p.x(), q.x(), n.x(), p.y(), q.y(), n.y(), p.z(), q.z(), n.z());  // Z along the axis
        } else {
            basis.setValue(n.x(), p.x(), q.x(), n.y(), p.y(), q.y(), n.z(), p.z(), q.z());  // X along the axis
        }
        const btTransform frame(basis, to_bt(pivot));
        Constraint c;
        c.slot_a = sa;
        c.slot_b = sb;
        c.hinge = hinge;
        // The same world frame seen from each body. The two meet in the present poses, so these
        // poses become the joint's rest position.
        c.frame_a = pose_of(oa).inverse() * frame;
        c.frame_b = pose_of(ob).inverse() * frame;
        c.limit1 = l1;
        c.limit2 = l2;
        c.limit3 = l3;
        const ConstraintId id = next_constraint++;
        // Moved in because the record holds a unique_ptr; the map keeps it in place, so the
        // reference stays good.
        auto& stored = constraints.emplace(id, std::move(c)).first->second;
        entries[sa].constraints.push_back(id);
        entries[sb].constraints.push_back(id);
        activate(stored);
        return id;
    }

    // --- The step.

    // Brings along the followers whose objects moved since the last step (and
    // looks at every kinematic rigid body), in the order of `followers`.
    void follow_transforms(Scene& scene) {
        // The longest move in one step that still counts as motion: a teleport speed of 100 and a
        // step of 0.02 give 2. Anything longer is a jump.
        const float max_move = settings.teleport_speed * dt;
        moved.clear();
        scene.take_moved(moved);
        to_follow.clear();
        for (SceneObject* o : moved) {
            const auto it = slot_of.find(o);
            // Watched objects can be reported after their slot is gone; these have nothing to
            // follow.
            if (it == slot_of.end()) continue;
            const Entry& e = entries[it->second];
            for (int which : {kSolid, kTrigger}) {
                const Part& p = e.parts[which];
                if (p.presence && !p.dynamic) to_follow.push_back(static_cast<std::uint32_t>(it->second * 2 + which));
            }
        }
        // A kinematic body whose object moved is now in the list twice; the marks below reduce
        // that to once.
        to_follow.insert(to_follow.end(), kinematic_rbs.begin(), kinematic_rbs.end());
        // Each once, in the order of `followers`: marked by list index, then
        // taken in that order.
        follow_marks.assign(followers.size(), 0);
        // Presence was checked above and kinematic_rbs holds followers only, so list_index is
        // never -1 here.
        for (const std::uint32_t id : to_follow) follow_marks[static_cast<std::size_t>(part(id).list_index)] = 1;
        to_follow.clear();
        for (std::size_t i = 0; i < follow_marks.size(); ++i)
            if (follow_marks[i]) to_follow.push_back(followers[i]);
        for (const std::uint32_t id : to_follow) {
            Entry& e = entries[id >> 1];
            Part& p = e.parts[id & 1];
            if ((id & 1) == kSolid && e.rb) {
                // A kinematic rigid body: forces do not act; switched to dynamic it is rebuilt.
                e.rb->pending_force = {};
                e.rb->pending_impulse = {};
                if (!e.rb->is_kinematic) {
                    mark_dirty(*e.object);
                    continue;
                }
            }
            const SceneObject& o = *e.object;
            const std::uint64_t v = o.world_version();
            // Kinematic bodies come by each step, so most of the time there is nothing to do
            // beyond the checks above.
            if (v == p.stamp) continue;
            p.stamp = v;
            // The shape was built for the old scale. The step flushes again before Bullet runs, so
            // the new shape is there in time.
            if (!(o.lossy_scale() == p.scale)) {
                mark_dirty(*e.object);
                continue;
            }
            btRigidBody& b = *p.body;
            if (p.is_static) {
                // Its first move: a kinematic body from now on. The last pose
                // stays its interpolation pose, so this move has a velocity.
                world.removeRigidBody(&b);
                // The body is taken out and put in again because Bullet sorts static and other
                // bodies when they are added. Its presence does not change, so contacts it already
                // has are not reported anew.
                b.setCollisionFlags((b.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                    btCollisionObject::CF_KINEMATIC_OBJECT);
                world.addRigidBody(&b, kGroupFixed, kMaskFixed);
                bounds_stale = true;
                p.is_static = false;
            }
            // The distance is measured against the body's old pose, so the new one is set only
            // afterwards. After a jump the interpolation pose is moved along too, which gives a
            // velocity of zero instead of flinging away what it touches.
            const btTransform pose = pose_of(o);
            // The step after this one computes the velocity from the last pose.
            if ((pose.getOrigin() - b.getWorldTransform().getOrigin()).length() > max_move)
                b.setInterpolationWorldTransform(pose);
            b.setWorldTransform(pose);
            // A sleeping body would not get its bounds updated, as the world updates just those of
            // active bodies.
            b.activate(true);
        }
    }

    void prepare_dynamics() {
        // Passes what scripts have done since the last step to the dynamic bodies: placing,
        // changed settings, forces and impulses. Bodies that need a rebuild are marked, and the
        // flush that follows in step sees to them.
        for (std::size_t i = 0; i < dynamics.size(); ++i) {
            Entry& e = entries[dynamics[i]];
            RigidBody& rb = *e.rb;
            if (rb.is_kinematic) {
                mark_dirty(*e.object);
                continue;
            }
            btRigidBody& b = *e.parts[kSolid].body;
            SceneObject& o = *e.object;
            // write_back records the version after its own changes, so a different one here comes
            // from elsewhere.
            if (o.transform_version() != e.own_version) {
                // A script placed the object: the body goes there.
                e.own_version = o.transform_version();
                // The forces are not touched on this path; they stay with the RigidBody until the
                // next step.
                if (!(o.lossy_scale() == e.parts[kSolid].scale)) {
                    mark_dirty(o);
                    continue;
                }
                const btTransform pose = pose_of(o);
                b.setWorldTransform(pose);
                // The placing is a jump and must not be read as movement.
                b.setInterpolationWorldTransform(pose);
                b.activate(true);
                if (o.parent()) e.parent_stamp = o.parent()->world_version();
            }
            apply_body_settings(e, false);
            // Bullet ignores forces on a sleeping body, so it is woken. The pending value is
            // cleared once handed over, or it would act again in the next step.
            if (!is_zero(rb.pending_force)) {
                b.applyCentralForce(to_bt(rb.pending_force));
                b.activate(true);
                rb.pending_force = {};
            }
            if (!is_zero(rb.pending_impulse)) {
                b.applyCentralImpulse(to_bt(rb.pending_impulse));
                b.activate(true);
                rb.pending_impulse = {};
            }
        }
    }

    void write_back() {
        // Copies poses and velocities from Bullet to the objects, but leaves out bodies that rest,
        // so that their objects' versions do not change for nothing.
        for (int slot : dynamics) {
            Entry& e = entries[slot];
            const btRigidBody& b = *e.parts[kSolid].body;
            SceneObject& o = *e.object;
            const bool active = b.isActive();
            // A body that has just fallen asleep is written one last time, so the object ends in
            // its final pose.
            bool write = active || e.was_active;
            e.was_active = active;
            // A resting body stays where it is in the world. If its parent has moved, the object
            // was carried along and has to be set back to the body's pose.
            if (!write && o.parent()) write = o.parent()->world_version() != e.parent_stamp;
            if (!write) continue;
            const btTransform& t = b.getWorldTransform();
            o.set_position(from_bt(t.getOrigin()));
            o.set_rotation(from_bt(t.getRotation()));
            // Read after both setters, since they change the version; taken earlier, it would look
            // like a script's move in the next step.
            e.own_version = o.transform_version();
            if (o.parent()) e.parent_stamp = o.parent()->world_version();
            e.rb->cached_velocity = from_bt(b.getLinearVelocity());
            e.rb->cached_angular_velocity = from_bt(b.getAngularVelocity());
        }
    }

    void collect_contacts() {
        // Gathers the pairs touching now and compares them with those of the last step to find
        // what began and what ended. It only fills `events`; dispatch calls the hooks.
        raw.clear();
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            // Bullet keeps a manifold while the bounds overlap, even when the shapes do not touch.
            if (m->getNumContacts() == 0) continue;
            std::uint32_t a = static_cast<std::uint32_t>(m->getBody0()->getUserIndex());
            std::uint32_t b = static_cast<std::uint32_t>(m->getBody1()->getUserIndex());
            std::uint32_t pa = static_cast<std::uint32_t>(m->getBody0()->getUserIndex2());
            std::uint32_t pb = static_cast<std::uint32_t>(m->getBody1()->getUserIndex2());
            // Bullet may give the two bodies in either order; with the lower presence first, one
            // pair has one key.
            if (pa > pb) {
                std::swap(a, b);
                std::swap(pa, pb);
            }
            raw.push_back({(static_cast<std::uint64_t>(pa) << 32) | pb, a, b});
        }
        events.clear();
        if (raw == prev_raw) return;  // the usual step: the same pairs in the same order
        sorted = raw;
        std::sort(sorted.begin(), sorted.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
        // A pair with several manifolds is reported once.
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        std::size_t i = 0, j = 0;
        auto is_trigger = [](const Pair& p) { return ((p.part_lo | p.part_hi) & 1) != 0; };
        auto presences = [](const Pair& p, std::uint32_t& lo, std::uint32_t& hi) {
            lo = static_cast<std::uint32_t>(p.key >> 32);
            hi = static_cast<std::uint32_t>(p.key & 0xffffffffu);
        };
        // A merge of two sorted lists: a key only in the new one has begun, a key only in the old
        // one has ended, and one in both goes on without an event. With 1, 2 before and 2, 3 now,
        // 1 ends and 3 begins.
        while (i < sorted.size() || j < prev_sorted.size()) {
            if (j == prev_sorted.size() || (i < sorted.size() && sorted[i].key < prev_sorted[j].key)) {
                const Pair& p = sorted[i++];
                std::uint32_t lo, hi;
                presences(p, lo, hi);
                        events.push_back({p.part_lo, p.part_hi, lo, hi,
                                  is_trigger(p) ? EventKind::TriggerEnter : EventKind::CollisionEnter});
            } else if (i == sorted.size() || prev_sorted[j].key < sorted[i].key) {
                const Pair& p = prev_sorted[j++];
                std::uint32_t lo, hi;
                presences(p, lo, hi);
                // Parts that left the world (switched off, hidden) end without an exit.
                if (is_trigger(p) && part(p.part_lo).presence == lo && part(p.part_hi).presence == hi)
                    events.push_back({p.part_lo, p.part_hi, lo, hi, EventKind::TriggerExit});
            } else {
                ++i;
                ++j;
            }
        }
        prev_sorted.swap(sorted);
        // Reports go out by the objects' creation order.
        for (Event& ev : events) {
            // The object is there in each case: the parts of a new pair are in the world now, and
            // for an exit the presences were just checked.
            ev.id_a = entries[ev.part_a >> 1].object->id();
            ev.id_b = entries[ev.part_b >> 1].object->id();
            if (ev.id_a > ev.id_b) {
                std::swap(ev.part_a, ev.part_b);
                std::swap(ev.presence_a, ev.presence_b);
                std::swap(ev.id_a, ev.id_b);
            }
        }
        // A stable sort, so several events between the same two objects, from a solid body and a
        // trigger volume for example, keep their order by key.
        std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
            return x.id_a != y.id_a ? x.id_a < y.id_a : x.id_b < y.id_b;
        });
    }

    // Both sides still in the world as they were, and both objects live.
    bool still_valid(const Event& ev) {
        // Hooks may have switched off or changed objects; the flush makes such changes show in the
        // presences before they are compared.
        if (!dirty.empty()) flush();
        const Part& a = part(ev.part_a);
        const Part& b = part(ev.part_b);
        if (a.presence != ev.presence_a || b.presence != ev.presence_b) return false;
        return entries[ev.part_a >> 1].object->live() && entries[ev.part_b >> 1].object->live();
    }

    void deliver(const Event& ev, std::uint32_t to, std::uint32_t from) {
        // Calls the matching hook on every component of one side, as long as the event still
        // holds.
        if (!still_valid(ev)) return;
        SceneObject& self = *entries[to >> 1].object;
        SceneObject& other = *entries[from >> 1].object;
        // Goes by index and asks for the size each time, because a hook may add or remove
        // components. The event is also checked again before each further hook.
        for (std::size_t i = 0; i < self.components().size(); ++i) {
            if (i > 0 && !still_valid(ev)) return;
            Component& c = *self.components()[i];
            switch (ev.kind) {
                case EventKind::TriggerEnter: c.on_trigger_enter(other); break;
                case EventKind::TriggerExit: c.on_trigger_exit(other); break;
                case EventKind::CollisionEnter: c.on_collision_enter(other); break;
            }
        }
    }

    void dispatch() {
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Event ev = events[i];
            // The two sides are delivered separately, so what the first side's hooks do can cancel
            // the report to the second.
            deliver(ev, ev.part_a, ev.part_b);
            deliver(ev, ev.part_b, ev.part_a);
        }
        events.clear();
    }

    void step(Scene& scene, float step_dt) {
        dt = step_dt;
        // Takes in the changes made since the last step. The second flush below handles what
        // following and preparing have marked, so Bullet runs with up-to-date bodies.
        flush();
        follow_transforms(scene);
        prepare_dynamics();
        flush();
        const auto t0 = std::chrono::steady_clock::now();
        // With 0 substeps Bullet advances once by exactly step_dt instead of dividing the time
        // into fixed steps.
        world.stepSimulation(step_dt, 0);
        bounds_stale = true;
        const auto t1 = std::chrono::steady_clock::now();
        move_free_bodies();
        // Counts the Bullet step alone, without the work done around it.
        step_seconds += std::chrono::duration<double>(t1 - t0).count();
        ++steps;
        // Before the hooks run, so that they find the objects in their new poses.
        write_back();
        // The pairs are taken before anything is dispatched; what the game
        // does in its contact hooks shows in the next step.
        collect_contacts();
        prev_raw.swap(raw);
        dispatch();
    }

    // --- Queries.

    void refresh_bounds() {
        bounds.clear();
        const btCollisionObjectArray& all = world.getCollisionObjectArray();
        for (int i = 0; i < all.size(); ++i) {
            const btCollisionObject* co = all[i];
            // The cast fits because the broadphase is a btDbvtBroadphase, whose handles are these
            // proxies.
            const auto* proxy = static_cast<const btDbvtProxy*>(co->getBroadphaseHandle());
            if (!proxy || !proxy->leaf) continue;
            const btDbvtVolume& v = proxy->leaf->volume;
            // The leaf's own volume is taken, not bounds worked out from the shape, so that a
            // query here considers the same bodies as Bullet's tree would.
            bounds.push_back({{v.Mins().x(), v.Mins().y(), v.Mins().z()}, {v.Maxs().x(), v.Maxs().y(), v.Maxs().z()}, co});
        }
        bounds_stale = false;
    }

    bool accepts(const btCollisionObject* co, const QueryFilter& f) const {
        const int id = co->getUserIndex();
        // Bullet's default user index is -1, so objects without a part id are passed over.
        if (id < 0) return false;
        const Entry& e = entries[id >> 1];
        if (!e.object) return false;
        const bool trigger = (id & 1) == kTrigger;
        if (trigger && !f.hit_triggers) return false;
        // Turning off hit_dynamic leaves out just dynamic solid bodies; kinematic and static ones
        // are still hit.
        if (!trigger && !f.hit_dynamic && e.parts[kSolid].dynamic) return false;
        if (f.ignore && e.object->is_descendant_of(*f.ignore)) return false;
        return true;
    }

    // The nearest hit of a ray among the bodies the filter accepts.
    struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
        const Impl* impl;
        QueryFilter filter;
        RayCallback(const Impl* i, const QueryFilter& qf, const btVector3& a, const btVector3& b)
            : ClosestRayResultCallback(a, b), impl(i), filter(qf) {}
        // Replaces Bullet's test of groups and masks, so the query filter alone decides what a ray
        // can hit.
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return impl->accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
        }
    };

    // Turns a Bullet hit into ours. The body must have a valid part id, which holds for everything
    // that accepts lets through.
    RaycastHit hit_of(const btCollisionObject* co, const btVector3& point, const btVector3& normal, float distance) {
        RaycastHit h;
        h.point = from_bt(point);
        h.normal = normalized(from_bt(normal));
        h.distance = distance;
        h.object = entries[co->getUserIndex() >> 1].object;
        h.trigger = (co->getUserIndex() & 1) == kTrigger;
        return h;
    }

    std::optional<RaycastHit> sweep(btConvexShape& shape, const Vec3& from, const Vec3& to, const QueryFilter& f) {
        flush();
        const float len = distance(from, to);
        // A sweep this short has no usable direction and reports nothing, even if the shape
        // overlaps a body where it stands.
        if (len < 1e-6f) return std::nullopt;
        struct Callback : btCollisionWorld::ClosestConvexResultCallback {
            const Impl* impl;
            QueryFilter filter;
            Callback(const Impl* i, const QueryFilter& qf, const btVector3& a, const btVector3& b)
                : ClosestConvexResultCallback(a, b), impl(i), filter(qf) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                return impl->accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
            }
        } cb(this, f, to_bt(from), to_bt(to));
        btTransform a, b;
        a.setIdentity();
        b.setIdentity();
        a.setOrigin(to_bt(from));
        b.setOrigin(to_bt(to));
        world.convexSweepTest(&shape, a, b, cb);
        if (!cb.hasHit()) return std::nullopt;
        // The fraction is how far along the path the shape got: 0.25 of a path of 8 gives a
        // distance of 2. This is the travel of its centre, not the distance to the point touched.
        return hit_of(cb.m_hitCollisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction * len);
    }

    // Contacts of a temporary shape at `center` with every accepted body.
    template <class Fn>
    void contacts_of(btCollisionShape& shape, const Vec3& center, const QueryFilter& f, Fn&& fn) {
        flush();
        // The probe is never added to the world, so it neither pushes anything nor shows up in
        // contacts or other queries.
        btCollisionObject probe;
        probe.setCollisionShape(&shape);
        btTransform t;
        t.setIdentity();
        t.setOrigin(to_bt(center));
        probe.setWorldTransform(t);
        struct Callback : btCollisionWorld::ContactResultCallback {
            const Impl* impl;
            QueryFilter filter;
            const btCollisionObject* probe;
            Fn* fn;
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                return impl->accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
            }
            // Called for each contact point, so one body can be reported several times. The probe
            // may be on either side; the normal is turned so that `fn` gets it pointing from the
            // other body towards the probe. A negative distance is a penetration.
            btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                     const btCollisionObjectWrapper* w1, int, int) override {
                // m_normalWorldOnB points from B towards A.
                if (w0->getCollisionObject() == probe) {
                    (*fn)(w1->getCollisionObject(), cp.m_normalWorldOnB, cp.getDistance());
                } else {
                    (*fn)(w0->getCollisionObject(), -cp.m_normalWorldOnB, cp.getDistance());
                }
                return 0;
            }
        } cb;
        cb.impl = this;
        cb.filter = f;
        cb.probe = &probe;
        cb.fn = &fn;
        world.contactTest(&probe, cb);
    }
};

// ---------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(const PhysicsSettings& settings) : impl_(std::make_unique<Impl>(settings)) {}
// Defined here because destroying the unique_ptr needs the full type of Impl.
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::of(const Scene& scene) { return scene.system<PhysicsWorld>(); }

const PhysicsSettings& PhysicsWorld::settings() const { return impl_->settings; }
Vec3 PhysicsWorld::gravity() const { return impl_->settings.gravity; }

std::optional<RaycastHit> PhysicsWorld::raycast(const Vec3& from, const Vec3& to, const QueryFilter& f) {
    Impl& m = *impl_;
    // Queries may come between steps, so objects changed since then are rebuilt first.
    m.flush();
    Impl::RayCallback cb(&m, f, to_bt(from), to_bt(to));
    m.world.rayTest(to_bt(from), to_bt(to), cb);
    if (!cb.hasHit()) return std::nullopt;
    return m.hit_of(cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld,
                    cb.m_closestHitFraction * distance(from, to));
}

std::optional<Vec3> PhysicsWorld::raycast_point(const Vec3& from, const Vec3& to, const QueryFilter& f) {
    // Bullet's closest-ray callback keeps the smallest hit fraction it is
    // given, and the point is worked out from that fraction alone. Each
    // body's fraction depends only on the ray and the body, so the bodies
    // may be tried in any order: the point comes out the same as long as the
    // same bodies are tried. Those are the ones whose broadphase leaf the ray
    // meets by Bullet's own slab test (a leaf that passes it has every
    // enclosing node pass too), set up as btCollisionWorld::rayTest sets it up.
    Impl& m = *impl_;
    const float len = distance(from, to);
    const float reach = std::max({std::fabs(from.x), std::fabs(from.y), std::fabs(from.z), std::fabs(to.x),
                                  std::fabs(to.y), std::fabs(to.z)});
    // Outside these limits the padding used below might not cover rounding, so Bullet's own ray
    // test takes over. The condition is negated so that NaN goes that way too.
    if (!(len > 1e-6f && len < 100.0f && reach < 4096.0f)) {
        auto hit = raycast(from, to, f);
        return hit ? std::optional<Vec3>(hit->point) : std::nullopt;
    }
    m.flush();
    // The flush comes first because it may itself make the bounds stale. Rays cast in a row
    // without changes share one list.
    if (m.bounds_stale) m.refresh_bounds();
    Impl::RayCallback cb(&m, f, to_bt(from), to_bt(to));
    const btVector3 ray_from = to_bt(from), ray_to = to_bt(to);
    btTransform from_t, to_t;
    from_t.setIdentity();
    from_t.setOrigin(ray_from);
    to_t.setIdentity();
    to_t.setOrigin(ray_to);
    btVector3 dir = ray_to - ray_from;
    dir.normalize();
    btVector3 inv;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to an axis gets a very large number instead of a division by zero, as the
        // slab test expects.
        inv[i] = dir[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[i];
        // 1 where the ray runs in the negative direction; it picks which corner in `box` the ray
        // meets first on that axis.
        signs[i] = inv[i] < 0.0;
    }
    // The ray's length measured along `dir`. From the origin to (3, 0, 4) the direction is (0.6,
    // 0, 0.8) and this is 5.
    const btScalar lambda_max = dir.dot(ray_to - ray_from);
    // A leaf farther than this outside the ray's box fails the slab test
    // whatever the rounding (rays under 100 m, within 4 km of the origin, where a
    // float is finer than a quarter of it).
    constexpr float kPad = 2e-3f;
    const float lo[3] = {std::min(from.x, to.x) - kPad, std::min(from.y, to.y) - kPad, std::min(from.z, to.z) - kPad};
    const float hi[3] = {std::max(from.x, to.x) + kPad, std::max(from.y, to.y) + kPad, std::max(from.z, to.z) + kPad};
    for (const Impl::Bounds& b : m.bounds) {
        // A cheap comparison of boxes that drops most distant bodies before the slab test.
        if (b.hi[0] < lo[0] || b.lo[0] > hi[0] || b.hi[1] < lo[1] || b.lo[1] > hi[1] || b.hi[2] < lo[2] ||
            b.lo[2] > hi[2])
            continue;
        const btVector3 box[2] = {btVector3(b.lo[0], b.lo[1], b.lo[2]), btVector3(b.hi[0], b.hi[1], b.hi[2])};
        btScalar tmin = 1.f;
        if (!btRayAabb2(ray_from, inv, signs, box, tmin, 0.f, lambda_max)) continue;
        btCollisionObject* co = const_cast<btCollisionObject*>(b.co);
        if (!cb.needsCollision(co->getBroadphaseHandle())) continue;
        // The callback carries the nearest fraction from body to body, so a farther hit does not
        // replace a nearer one.
        btCollisionWorld::rayTestSingle(from_t, to_t, co, co->getCollisionShape(), co->getWorldTransform(), cb);
        // Nothing can be nearer than the start of the ray.
        if (cb.m_closestHitFraction == btScalar(0.f)) break;
    }
    std::optional<Vec3> point;
    if (cb.hasHit()) point = from_bt(cb.m_hitPointWorld);
    return point;
}

std::optional<RaycastHit> PhysicsWorld::sphere_cast(const Vec3& from, const Vec3& to, float radius,
                                                    const QueryFilter& f) {
    btSphereShape s(std::max(radius, 0.001f));
    return impl_->sweep(s, from, to, f);
}

std::optional<RaycastHit> PhysicsWorld::capsule_cast(const Vec3& from, const Vec3& to, float radius, float height,
                                                     const QueryFilter& f) {
    const float r = std::max(radius, 0.001f);
    // Bullet wants the straight part only: a height of 1.8 with a radius of 0.3 gives 1.2. A
    // height of up to twice the radius gives 0, which is a sphere.
    btCapsuleShape s(r, std::max(0.0f, height - 2 * r));
    return impl_->sweep(s, from, to, f);
}

std::vector<Penetration> PhysicsWorld::capsule_overlaps(const Vec3& center, float radius, float height,
                                                        const QueryFilter& f) {
    Impl& m = *impl_;
    const float r = std::max(radius, 0.001f);
    btCapsuleShape s(r, std::max(0.0f, height - 2 * r));
    std::vector<Penetration> out;
    m.contacts_of(s, center, f, [&](const btCollisionObject* other, const btVector3& n, float dist) {
        // Merely touching does not count as a penetration here, whereas overlap_sphere includes a
        // distance of 0.
        if (dist >= 0) return;
        SceneObject* o = m.entries[other->getUserIndex() >> 1].object;
        // An object can report many contact points, and from both of its parts; only the deepest
        // one is kept.
        for (Penetration& p : out) {
            if (p.object == o) {
                if (-dist > p.depth) {
                    p.depth = -dist;
                    p.normal = normalized(from_bt(n));
                }
                return;
            }
        }
        out.push_back({o, normalized(from_bt(n)), -dist});
    });
    // Deepest first. Equal depths go by object id, so the order does not depend on the order in
    // which Bullet reports them.
    std::sort(out.begin(), out.end(), [](const Penetration& a, const Penetration& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.object->id() < b.object->id();
    });
    return out;
}

std::vector<SceneObject*> PhysicsWorld::overlap_sphere(const Vec3& center, float radius, const QueryFilter& f) {
    Impl& m = *impl_;
    btSphereShape s(std::max(radius, 0.001f));
    std::vector<SceneObject*> out;
    m.contacts_of(s, center, f, [&](const btCollisionObject* other, const btVector3&, float dist) {
        if (dist > 0) return;
        out.push_back(m.entries[other->getUserIndex() >> 1].object);
    });
    // Sorting by id gives a steady order and also brings the repeats of one object together, which
    // std::unique needs.
    std::sort(out.begin(), out.end(), [](SceneObject* a, SceneObject* b) { return a->id() < b->id(); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

ConstraintId PhysicsWorld::add_cone_twist(RigidBody& a, RigidBody& b, const Vec3& pivot, const Vec3& axis,
                                          float swing1_deg, float swing2_deg, float twist_deg) {
    constexpr float k = 3.14159265358979f / 180.0f;
    // The limits are stored in radians, so the degrees are converted here: 90 becomes about 1.571.
    return impl_->add_constraint(a, b, pivot, axis, false, swing1_deg * k, swing2_deg * k, twist_deg * k);
}

ConstraintId PhysicsWorld::add_hinge(RigidBody& a, RigidBody& b, const Vec3& pivot, const Vec3& axis, float lo_deg,
                                     float hi_deg) {
    constexpr float k = 3.14159265358979f / 180.0f;
    // A hinge does not read the third limit, hence the 0.
    return impl_->add_constraint(a, b, pivot, axis, true, lo_deg * k, hi_deg * k, 0);
}

void PhysicsWorld::remove_constraint(ConstraintId id) { impl_->remove_constraint(id); }
bool PhysicsWorld::has_constraint(ConstraintId id) const { return impl_->constraints.count(id) != 0; }

double PhysicsWorld::bullet_step_seconds() const { return impl_->step_seconds; }
// Counts Bullet bodies, not objects: one with a solid body and a trigger volume counts twice, and
// a free body not at all.
int PhysicsWorld::body_count() const { return impl_->world.getNumCollisionObjects(); }

void PhysicsWorld::physics_step(Scene& scene, float dt) { impl_->step(scene, dt); }

void PhysicsWorld::object_left(SceneObject& object) {
    Impl& m = *impl_;
    // Only looks the slot up; an object that physics has never seen needs no entry just for
    // leaving.
    const int slot = m.slot_for(object, false);
    if (slot < 0) return;
    Entry& e = m.entries[slot];
    m.leave_world(slot, kSolid);
    m.leave_world(slot, kTrigger);
    m.set_free(slot, false);
    if (e.rb) {
        // Back in the scene it starts at rest (unless a velocity is set meanwhile).
        e.rb->cached_velocity = {};
        e.rb->cached_angular_velocity = {};
        e.rb->pending_force = {};
        e.rb->pending_impulse = {};
    }
    // An object that has merely left keeps its slot and constraints for a return. A destroyed one
    // gives up both, and the parts taken out above make the repeated leave_world calls do nothing.
    if (object.destroyed()) m.free_slot(slot);
}

void PhysicsWorld::mark_dirty(SceneObject& object) { impl_->mark_dirty(object); }

// Puts a new material on the existing body without a rebuild. Without a solid body in the world
// there is nothing to do, as build_part reads the material when it makes one.
void PhysicsWorld::material_changed(SceneObject& object) {
    Impl& m = *impl_;
    const int slot = m.slot_for(object, false);
    if (slot < 0) return;
    Part& p = m.entries[slot].parts[kSolid];
    if (!p.presence) return;
    for (const auto& c : object.components()) {
        auto* col = dynamic_cast<Collider*>(c.get());
        // The first enabled solid collider, the same one that build_part takes the material from.
        if (col && col->enabled() && !col->is_trigger) {
            m.apply_material(p, *col);
            // Woken so that a body at rest responds to the new friction, for example by starting
            // to slide.
            p.body->activate(true);
            return;
        }
    }
}

// Gives the velocities straight from Bullet. It returns false and leaves the outputs alone if this
// RigidBody has no solid body in the world.
bool PhysicsWorld::read_velocity(const RigidBody& rb, Vec3& linear, Vec3& angular) const {
    const Impl& m = *impl_;
    const int slot = rb.body_slot;
    if (slot < 0 || slot >= static_cast<int>(m.entries.size())) return false;
    const Entry& e = m.entries[slot];
    // An object's entry may be using another RigidBody, or the slot may have a new owner, so the
    // slot number alone proves nothing.
    if (e.rb != &rb || !e.parts[kSolid].presence) return false;
    linear = from_bt(e.parts[kSolid].body->getLinearVelocity());
    angular = from_bt(e.parts[kSolid].body->getAngularVelocity());
    return true;
}

// Sets the velocity on the Bullet body at once. A null pointer leaves that half unchanged, and a
// body that is not dynamic or not in the world is not touched.
void PhysicsWorld::write_velocity(RigidBody& rb, const Vec3* linear, const Vec3* angular) {
    Impl& m = *impl_;
    const int slot = rb.body_slot;
    if (slot < 0 || slot >= static_cast<int>(m.entries.size())) return;
    Entry& e = m.entries[slot];
    Part& p = e.parts[kSolid];
    if (e.rb != &rb || !p.presence || !p.dynamic) return;
    if (linear) {
        p.body->setLinearVelocity(to_bt(*linear));
        // The body has the value now, so no stored one is left for a later build to apply.
        rb.velocity_set = false;
    }
    if (angular) {
        p.body->setAngularVelocity(to_bt(*angular));
        rb.angular_velocity_set = false;
    }
    p.body->activate(true);
}

// Wakes the solid body if there is one; a free body never sleeps, so nothing is needed for it.
void PhysicsWorld::wake(RigidBody& rb) {
    Impl& m = *impl_;
    const int slot = rb.body_slot;
    if (slot < 0 || slot >= static_cast<int>(m.entries.size())) return;
    Entry& e = m.entries[slot];
    if (e.rb == &rb && e.parts[kSolid].presence) e.parts[kSolid].body->activate(true);
}

// Without a solid body in the world the answer is false, which fits a free body, as it keeps being
// moved each step.
bool PhysicsWorld::sleeping(const RigidBody& rb) const {
    const Impl& m = *impl_;
    const int slot = rb.body_slot;
    if (slot < 0 || slot >= static_cast<int>(m.entries.size())) return false;
    const Entry& e = m.entries[slot];
    if (e.rb != &rb || !e.parts[kSolid].presence) return false;
    return !e.parts[kSolid].body->isActive();
}

}  // namespace platform
