// Constraints between two rigid bodies: each acts while both bodies are in
// the world, and is made again in Bullet whenever they both come back.
#include <algorithm>

#include "physics_world_impl.h"
#include "platform/physics/rigid_body.h"

namespace platform {

using physics::kSolid;
using physics::pose_of;
using physics::to_bt;

// Makes the Bullet constraint from the stored frames and limits. It does nothing when one already
// exists or when either solid part has presence 0, so it may be called at any time, and a
// constraint whose bodies are not both in the world just waits.
void PhysicsWorld::Impl::activate(Constraint& c) {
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
    // The true turns off collisions between the two linked bodies, which may overlap around the
    // pivot.
    world.addConstraint(c.bt.get(), true);
}

// Only the Bullet object goes; slots, frames and limits stay in the record, so activate can build
// it again. The world holds a raw pointer, so it must let go before the reset frees it.
void PhysicsWorld::Impl::deactivate(Constraint& c) {
    if (!c.bt) return;
    world.removeConstraint(c.bt.get());
    c.bt.reset();
}

void PhysicsWorld::Impl::remove_constraint(ConstraintId id) {
    auto it = constraints.find(id);
    if (it == constraints.end()) return;
    deactivate(it->second);
    // Both entries list the id, so both must drop it. The record is erased last because the
    // iterator is still read here.
    for (int slot : {it->second.slot_a, it->second.slot_b}) {
        auto& list = entries[slot].constraints;
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
    }
    constraints.erase(it);
}

ConstraintId PhysicsWorld::Impl::add_constraint(RigidBody& ra, RigidBody& rb, const Vec3& pivot, const Vec3& axis,
                                              bool hinge, float l1, float l2, float l3) {
    SceneObject& oa = ra.object();
    SceneObject& ob = rb.object();
    if (&oa == &ob) {
        log(oa, "a constraint needs two different bodies");
        // Ids start at 1, so 0 can mean that nothing was made.
        return 0;
    }
    const int sa = slot_for(oa, true);
    const int sb = slot_for(ob, true);
    // Brings both bodies up to date, so that activate sees their current presences.
    flush();
    btVector3 n = to_bt(normalized(axis));
    // A normalized axis has squared length 1, so less than half of that means there was no
    // direction.
    if (n.length2() < 0.5f) {
        log(oa, "constraint axis is zero; using Y");
        n = btVector3(0, 1, 0);
    }
    btVector3 p, q;
    btPlaneSpace1(n, p, q);
    btMatrix3x3 basis;
    // setValue takes rows, so each vector ends up as a column. Both orders, p q n and n p q, are
    // right-handed, as a rotation needs.
    if (hinge) {
        basis.setValue(p.x(), q.x(), n.x(), p.y(), q.y(), n.y(), p.z(), q.z(), n.z());  // Z along the axis
    } else {
        basis.setValue(n.x(), p.x(), q.x(), n.y(), p.y(), q.y(), n.z(), p.z(), q.z());  // X along the axis
    }
    const btTransform frame(basis, to_bt(pivot));
    Constraint c;
    c.slot_a = sa;
    c.slot_b = sb;
    c.hinge = hinge;
    // The joint frame in world space is put into each body's own space, so the two coincide at the
    // poses of this moment. An unrotated body at (2, 0, 0) with the pivot at (3, 0, 0) gets the
    // origin (1, 0, 0).
    c.frame_a = pose_of(oa).inverse() * frame;
    c.frame_b = pose_of(ob).inverse() * frame;
    c.limit1 = l1;
    c.limit2 = l2;
    c.limit3 = l3;
    const ConstraintId id = next_constraint++;
    auto& stored = constraints.emplace(id, std::move(c)).first->second;
    entries[sa].constraints.push_back(id);
    entries[sb].constraints.push_back(id);
    activate(stored);
    return id;
}

ConstraintId PhysicsWorld::add_cone_twist(RigidBody& a, RigidBody& b, const Vec3& pivot, const Vec3& axis,
                                          float swing1_deg, float swing2_deg, float twist_deg) {
    constexpr float k = 3.14159265358979f / 180.0f;
    return impl_->add_constraint(a, b, pivot, axis, false, swing1_deg * k, swing2_deg * k, twist_deg * k);
}

ConstraintId PhysicsWorld::add_hinge(RigidBody& a, RigidBody& b, const Vec3& pivot, const Vec3& axis, float lo_deg,
                                     float hi_deg) {
    constexpr float k = 3.14159265358979f / 180.0f;
    // Degrees become radians, so 90 gives about 1.571. The last limit is not read for a hinge.
    return impl_->add_constraint(a, b, pivot, axis, true, lo_deg * k, hi_deg * k, 0);
}

void PhysicsWorld::remove_constraint(ConstraintId id) { impl_->remove_constraint(id); }
bool PhysicsWorld::has_constraint(ConstraintId id) const { return impl_->constraints.count(id) != 0; }

}  // namespace platform
