// Bodies: an entry per object with colliders or a rigid body, its solid body
// and trigger volume brought in line with its components (see
// physics_world.h for the kinds of body), and the poses carried between the
// objects and Bullet around each step.
#include <algorithm>
#include <cmath>

#include "physics_world_impl.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"

namespace platform {

using physics::Applied;
using physics::Entry;
using physics::from_bt;
using physics::kGroupDynamic;
using physics::kGroupFixed;
using physics::kGroupTrigger;
using physics::kMaskDynamic;
using physics::kMaskFixed;
using physics::kMaskTrigger;
using physics::kMinMass;
using physics::kSolid;
using physics::kTrigger;
using physics::Part;
using physics::pose_of;
using physics::to_bt;

namespace {

bool is_zero(const Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// The collision flags of `b` without those of its kind of body.
int plain_flags(const btRigidBody& b) {
    return b.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                     btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

}  // namespace

int PhysicsWorld::Impl::slot_for(SceneObject& o, bool create) {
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
    entries[slot] = Entry{};
    entries[slot].object = &o;
    slot_of.emplace(&o, slot);
    return slot;
}

void PhysicsWorld::Impl::mark_dirty(SceneObject& o) {
    const int slot = slot_for(o, true);
    Entry& e = entries[slot];
    if (e.dirty) return;
    e.dirty = true;
    dirty.push_back(slot);
}

void PhysicsWorld::Impl::flush() {
    while (!dirty.empty()) {
        dirty_batch.swap(dirty);
        for (int slot : dirty_batch) {
            Entry& e = entries[slot];
            if (!e.object || !e.dirty) continue;
            e.dirty = false;
            rebuild(slot);
        }
        dirty_batch.clear();
    }
}

// --- Bodies in and out of the world.

void PhysicsWorld::Impl::list_remove(std::vector<std::uint32_t>& list, int& index) {
    const std::uint32_t moved = list.back();
    list[index] = moved;
    part(moved).list_index = index;
    list.pop_back();
    index = -1;
}

void PhysicsWorld::Impl::leave_world(int slot, int which) {
    Entry& e = entries[slot];
    Part& p = e.parts[which];
    if (!p.presence) return;
    if (which == kSolid) {
        for (ConstraintId id : e.constraints) deactivate(constraints.at(id));
    }
    world.removeRigidBody(p.body.get());
    bounds_stale = true;
    // Bodies resting on it (asleep) would hang in the air without it.
    if (which == kSolid) wake_around(*p.body);
    p.presence = 0;
    if (p.dynamic) {
        const int last = dynamics.back();
        dynamics[e.dyn_index] = last;
        entries[last].dyn_index = e.dyn_index;
        dynamics.pop_back();
        e.dyn_index = -1;
    } else {
        list_remove(followers, p.list_index);
        if (p.rb_index >= 0) {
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
void PhysicsWorld::Impl::update_watch(int slot) {
    Entry& e = entries[slot];
    bool follows = false;
    for (const Part& p : e.parts) follows = follows || (p.presence && !p.dynamic);
    e.object->scene().watch_moves(*e.object, follows);
}

void PhysicsWorld::Impl::apply_material(Part& p, const Collider& c) {
    p.body->setFriction(c.effective_friction(settings.default_friction));
    p.body->setRestitution(c.effective_bounciness(settings.default_bounciness));
}

// Gives the rigid body fields to Bullet where they differ from the last time.
void PhysicsWorld::Impl::apply_body_settings(Entry& e, bool all) {
    RigidBody& rb = *e.rb;
    Part& p = e.parts[kSolid];
    btRigidBody& b = *p.body;
    Applied& a = e.applied;
    if (all || rb.mass != a.mass) {
        float m = rb.mass;
        if (!(m >= kMinMass)) {
            if (!e.mass_warned) log(*e.object, "RigidBody mass " + std::to_string(m) + " is too small; using 0.0001");
            e.mass_warned = true;
            m = kMinMass;
        }
        btVector3 inertia(0, 0, 0);
        b.getCollisionShape()->calculateLocalInertia(m, inertia);
        b.setMassProps(m, inertia);
        b.updateInertiaTensor();
        a.mass = rb.mass;
    }
    if (all || rb.linear_damping != a.linear || rb.angular_damping != a.angular) {
        b.setDamping(clamp01(rb.linear_damping), clamp01(rb.angular_damping));
        a.linear = rb.linear_damping;
        a.angular = rb.angular_damping;
    }
    if (all || rb.use_gravity != a.gravity) {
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
        if (rb.freeze_rotation) b.setAngularVelocity(btVector3(0, 0, 0));
        a.freeze = rb.freeze_rotation;
    }
    if (all || rb.continuous != a.ccd) {
        if (rb.continuous) {
            btVector3 lo, hi;
            b.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 ext = (hi - lo) * 0.5f;
            const float r = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
            b.setCcdMotionThreshold(r * 0.5f);
            b.setCcdSweptSphereRadius(r * 0.8f);
        } else {
            b.setCcdMotionThreshold(0);
            b.setCcdSweptSphereRadius(0);
        }
        a.ccd = rb.continuous;
    }
}

// Brings one part of an object in line with its colliders: out of the world,
// then, with a shape, back in as the kind of body it now is. A part that
// was in the world keeps its presence (its contacts go on).
void PhysicsWorld::Impl::build_part(int slot, int which, const std::vector<Collider*>& colliders,
                                    physics::ShapeUse use, const Vec3& scale) {
    Entry& e = entries[slot];
    Part& p = e.parts[which];
    const std::uint32_t old_presence = p.presence;
    btVector3 keep_v(0, 0, 0), keep_w(0, 0, 0);
    if (old_presence) {
        keep_v = p.body->getLinearVelocity();
        keep_w = p.body->getAngularVelocity();
        leave_world(slot, which);
    }
    if (colliders.empty()) {
        if (p.body) p.body->setCollisionShape(nullptr);
        p.shape = {};
        if (old_presence && p.dynamic && e.rb && e.object->live()) {
            // A free body from now on: it flies on with the velocity it had.
            e.rb->cached_velocity = from_bt(keep_v);
            e.rb->cached_angular_velocity = from_bt(keep_w);
            e.rb->velocity_set = e.rb->angular_velocity_set = true;
        }
        return;
    }
    if (!give_shape(slot, which, colliders, use, scale)) return;
    const bool dynamic = use == physics::ShapeUse::Dynamic;
    p.dynamic = dynamic;
    if (dynamic) {
        enter_dynamic(slot, old_presence, keep_v, keep_w);
    } else {
        enter_kinematic(slot, which);
    }
    btRigidBody& b = *p.body;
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
    p.presence = old_presence ? old_presence : next_presence++;
    b.setUserIndex2(static_cast<int>(p.presence));  // read by the contact scan without a lookup
    if (!dynamic) update_watch(slot);
    if (which == kSolid) {
        for (ConstraintId id : e.constraints) activate(constraints.at(id));
    }
}

// The part's shape built from its colliders, on its body (made the first
// time), placed at its object with the first collider's material; false
// (and no shape) when no shape could be made. Bad colliders are logged.
bool PhysicsWorld::Impl::give_shape(int slot, int which, const std::vector<Collider*>& colliders,
                                    physics::ShapeUse use, const Vec3& scale) {
    Entry& e = entries[slot];
    SceneObject& o = *e.object;
    Part& p = e.parts[which];
    physics::ShapeSet fresh;
    errors.clear();
    const bool ok = physics::build_shape(colliders, scale, use, settings.shape_margin, shapes, fresh, errors);
    for (const std::string& err : errors) log(o, err);
    if (!ok) {
        if (p.body) p.body->setCollisionShape(nullptr);
        p.shape = {};
        return false;
    }
    if (!p.body) {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, fresh.root);
        p.body = std::make_unique<btRigidBody>(info);
        p.body->setUserIndex(slot * 2 + which);
    } else {
        p.body->setCollisionShape(fresh.root);
    }
    p.shape = std::move(fresh);
    p.scale = scale;
    btRigidBody& b = *p.body;
    const btTransform pose = pose_of(o);
    b.setWorldTransform(pose);
    b.setInterpolationWorldTransform(pose);
    apply_material(p, *colliders.front());
    b.setSleepingThresholds(settings.linear_sleep_threshold, settings.angular_sleep_threshold);
    return true;
}

// The solid part into the world as a dynamic body, with the velocity it had
// (`keep_v`, `keep_w`, when it was in the world) or was given meanwhile.
void PhysicsWorld::Impl::enter_dynamic(int slot, std::uint32_t old_presence, btVector3 keep_v, btVector3 keep_w) {
    Entry& e = entries[slot];
    SceneObject& o = *e.object;
    btRigidBody& b = *e.parts[kSolid].body;
    b.setCollisionFlags(plain_flags(b));
    apply_body_settings(e, true);
    RigidBody& rb = *e.rb;
    if (!old_presence) {
        keep_v = rb.velocity_set ? to_bt(rb.cached_velocity) : btVector3(0, 0, 0);
        keep_w = rb.angular_velocity_set ? to_bt(rb.cached_angular_velocity) : btVector3(0, 0, 0);
    }
    rb.velocity_set = rb.angular_velocity_set = false;
    b.setLinearVelocity(keep_v);
    b.setAngularVelocity(rb.freeze_rotation ? btVector3(0, 0, 0) : keep_w);
    world.addRigidBody(&b, kGroupDynamic, kMaskDynamic);
    bounds_stale = true;
    e.dyn_index = static_cast<int>(dynamics.size());
    dynamics.push_back(slot);
    e.own_version = o.transform_version();
    e.parent_stamp = o.parent() ? o.parent()->world_version() : 0;
    e.was_active = true;
}

// A part into the world as a kinematic body (or a trigger volume): no mass,
// moved by the world from its object's transform. A plain solid collider
// starts as a static body (cheaper for Bullet: resting contacts with it need
// no solver body of its own) and turns kinematic the first time its object
// moves.
void PhysicsWorld::Impl::enter_kinematic(int slot, int which) {
    Entry& e = entries[slot];
    Part& p = e.parts[which];
    btRigidBody& b = *p.body;
    int flags = plain_flags(b);
    b.setMassProps(0, btVector3(0, 0, 0));
    p.is_static = which == kSolid && !e.rb;
    flags |= p.is_static ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
    if (which == kTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b.setCollisionFlags(flags);
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
    if (which == kTrigger) {
        world.addRigidBody(&b, kGroupTrigger, kMaskTrigger);
    } else {
        world.addRigidBody(&b, kGroupFixed, kMaskFixed);
    }
    bounds_stale = true;
    p.stamp = e.object->world_version();
    p.list_index = static_cast<int>(followers.size());
    followers.push_back(static_cast<std::uint32_t>(slot * 2 + which));
    if (which == kSolid && e.rb) {
        p.rb_index = static_cast<int>(kinematic_rbs.size());
        kinematic_rbs.push_back(static_cast<std::uint32_t>(slot * 2 + which));
    }
}

// Wakes the moving bodies whose bounds overlap those of `b`.
void PhysicsWorld::Impl::wake_around(const btRigidBody& b) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* co = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (!co->isStaticOrKinematicObject()) co->activate(true);
            return true;
        }
    } waker;
    btVector3 lo, hi;
    b.getCollisionShape()->getAabb(b.getWorldTransform(), lo, hi);
    world.getBroadphase()->aabbTest(lo, hi, waker);
}

void PhysicsWorld::Impl::rebuild(int slot) {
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
            rb = dynamic_cast<RigidBody*>(comp);
        }
    }
    e.rb = rb;
    if (rb) rb->body_slot = slot;
    const Vec3 scale = o.lossy_scale();
    const bool dynamic = rb && !rb->is_kinematic;
    build_part(slot, kSolid, solid_scratch, dynamic ? physics::ShapeUse::Dynamic : physics::ShapeUse::Kinematic,
               scale);
    build_part(slot, kTrigger, trigger_scratch, physics::ShapeUse::Trigger, scale);
    set_free(slot, live && dynamic && !e.parts[kSolid].presence);
}

void PhysicsWorld::Impl::set_free(int slot, bool free) {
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

void PhysicsWorld::Impl::free_slot(int slot) {
    Entry& e = entries[slot];
    const std::vector<ConstraintId> ids = e.constraints;
    for (ConstraintId id : ids) remove_constraint(id);
    leave_world(slot, kSolid);
    leave_world(slot, kTrigger);
    if (e.rb && e.rb->body_slot == slot) e.rb->body_slot = -1;
    set_free(slot, false);
    slot_of.erase(e.object);
    entries[slot] = Entry{};
    free_slots.push_back(slot);
}

// --- Around the step.

// Brings along the followers whose objects moved since the last step (and
// looks at every kinematic rigid body), in the order of `followers`.
void PhysicsWorld::Impl::follow_transforms(Scene& scene) {
    const float max_move = settings.teleport_speed * dt;
    moved.clear();
    scene.take_moved(moved);
    to_follow.clear();
    for (SceneObject* o : moved) {
        const auto it = slot_of.find(o);
        if (it == slot_of.end()) continue;
        const Entry& e = entries[it->second];
        for (int which : {kSolid, kTrigger}) {
            const Part& p = e.parts[which];
            if (p.presence && !p.dynamic) to_follow.push_back(static_cast<std::uint32_t>(it->second * 2 + which));
        }
    }
    to_follow.insert(to_follow.end(), kinematic_rbs.begin(), kinematic_rbs.end());
    // Each once, in the order of `followers`: marked by list index, then
    // taken in that order.
    follow_marks.assign(followers.size(), 0);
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
        if (v == p.stamp) continue;
        p.stamp = v;
        if (!(o.lossy_scale() == p.scale)) {
            mark_dirty(*e.object);
            continue;
        }
        btRigidBody& b = *p.body;
        if (p.is_static) {
            // Its first move: a kinematic body from now on. The last pose
            // stays its interpolation pose, so this move has a velocity.
            world.removeRigidBody(&b);
            b.setCollisionFlags((b.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
            world.addRigidBody(&b, kGroupFixed, kMaskFixed);
            bounds_stale = true;
            p.is_static = false;
        }
        const btTransform pose = pose_of(o);
        // The step after this one computes the velocity from the last pose.
        if ((pose.getOrigin() - b.getWorldTransform().getOrigin()).length() > max_move)
            b.setInterpolationWorldTransform(pose);
        b.setWorldTransform(pose);
        b.activate(true);
    }
}

void PhysicsWorld::Impl::prepare_dynamics() {
    for (std::size_t i = 0; i < dynamics.size(); ++i) {
        Entry& e = entries[dynamics[i]];
        RigidBody& rb = *e.rb;
        if (rb.is_kinematic) {
            mark_dirty(*e.object);
            continue;
        }
        btRigidBody& b = *e.parts[kSolid].body;
        SceneObject& o = *e.object;
        if (o.transform_version() != e.own_version) {
            // A script placed the object: the body goes there.
            e.own_version = o.transform_version();
            if (!(o.lossy_scale() == e.parts[kSolid].scale)) {
                mark_dirty(o);
                continue;
            }
            const btTransform pose = pose_of(o);
            b.setWorldTransform(pose);
            b.setInterpolationWorldTransform(pose);
            b.activate(true);
            if (o.parent()) e.parent_stamp = o.parent()->world_version();
        }
        apply_body_settings(e, false);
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

// Free bodies move as Bullet moves a body in empty space: forces and
// gravity into the velocity, damping, then the pose by the velocity.
void PhysicsWorld::Impl::move_free_bodies() {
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
        v += rb.pending_force * (dt / m) + rb.pending_impulse * (1.0f / m);
        rb.pending_force = {};
        rb.pending_impulse = {};
        if (rb.use_gravity) v += settings.gravity * dt;
        v = v * std::pow(1.0f - clamp01(rb.linear_damping), dt);
        Vec3 w = rb.freeze_rotation ? Vec3{} : rb.cached_angular_velocity;
        w = w * std::pow(1.0f - clamp01(rb.angular_damping), dt);
        rb.cached_velocity = v;
        rb.cached_angular_velocity = w;
        rb.velocity_set = rb.angular_velocity_set = true;
        o.set_position(o.position() + v * dt);
        const float turn = length(w) * dt;
        if (turn > 1e-7f)
            o.set_rotation(normalized(Quat::axis_angle(w / length(w), turn * 180.0f / kPi) * o.rotation()));
    }
}

void PhysicsWorld::Impl::write_back() {
    for (int slot : dynamics) {
        Entry& e = entries[slot];
        const btRigidBody& b = *e.parts[kSolid].body;
        SceneObject& o = *e.object;
        const bool active = b.isActive();
        bool write = active || e.was_active;
        e.was_active = active;
        if (!write && o.parent()) write = o.parent()->world_version() != e.parent_stamp;
        if (!write) continue;
        const btTransform& t = b.getWorldTransform();
        o.set_position(from_bt(t.getOrigin()));
        o.set_rotation(from_bt(t.getRotation()));
        e.own_version = o.transform_version();
        if (o.parent()) e.parent_stamp = o.parent()->world_version();
        e.rb->cached_velocity = from_bt(b.getLinearVelocity());
        e.rb->cached_angular_velocity = from_bt(b.getAngularVelocity());
    }
}

// ---------------------------------------------------------------------------

void PhysicsWorld::object_left(SceneObject& object) {
    Impl& m = *impl_;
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
    if (object.destroyed()) m.free_slot(slot);
}

void PhysicsWorld::mark_dirty(SceneObject& object) { impl_->mark_dirty(object); }

void PhysicsWorld::material_changed(SceneObject& object) {
    Impl& m = *impl_;
    const int slot = m.slot_for(object, false);
    if (slot < 0) return;
    Part& p = m.entries[slot].parts[kSolid];
    if (!p.presence) return;
    for (const auto& c : object.components()) {
        auto* col = dynamic_cast<Collider*>(c.get());
        if (col && col->enabled() && !col->is_trigger) {
            m.apply_material(p, *col);
            p.body->activate(true);
            return;
        }
    }
}

bool PhysicsWorld::read_velocity(const RigidBody& rb, Vec3& linear, Vec3& angular) const {
    const Impl& m = *impl_;
    const int slot = rb.body_slot;
    if (slot < 0 || slot >= static_cast<int>(m.entries.size())) return false;
    const Entry& e = m.entries[slot];
    if (e.rb != &rb || !e.parts[kSolid].presence) return false;
    linear = from_bt(e.parts[kSolid].body->getLinearVelocity());
    angular = from_bt(e.parts[kSolid].body->getAngularVelocity());
    return true;
}

void PhysicsWorld::write_velocity(RigidBody& rb, const Vec3* linear, const Vec3* angular) {
    Impl& m = *impl_;
    const int slot = rb.body_slot;
    if (slot < 0 || slot >= static_cast<int>(m.entries.size())) return;
    Entry& e = m.entries[slot];
    Part& p = e.parts[kSolid];
    if (e.rb != &rb || !p.presence || !p.dynamic) return;
    if (linear) {
        p.body->setLinearVelocity(to_bt(*linear));
        rb.velocity_set = false;
    }
    if (angular) {
        p.body->setAngularVelocity(to_bt(*angular));
        rb.angular_velocity_set = false;
    }
    p.body->activate(true);
}

void PhysicsWorld::wake(RigidBody& rb) {
    Impl& m = *impl_;
    const int slot = rb.body_slot;
    if (slot < 0 || slot >= static_cast<int>(m.entries.size())) return;
    Entry& e = m.entries[slot];
    if (e.rb == &rb && e.parts[kSolid].presence) e.parts[kSolid].body->activate(true);
}

bool PhysicsWorld::sleeping(const RigidBody& rb) const {
    const Impl& m = *impl_;
    const int slot = rb.body_slot;
    if (slot < 0 || slot >= static_cast<int>(m.entries.size())) return false;
    const Entry& e = m.entries[slot];
    if (e.rb != &rb || !e.parts[kSolid].presence) return false;
    return !e.parts[kSolid].body->isActive();
}

}  // namespace platform
