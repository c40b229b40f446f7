// Queries: ray and shape casts and overlaps against the bodies the filter
// accepts, with the bodies brought up to date first.
#include <algorithm>
#include <cmath>

#include "physics_world_impl.h"

namespace platform {

using physics::from_bt;
using physics::kSolid;
using physics::kTrigger;
using physics::to_bt;

namespace {

// The nearest hit of a ray among the bodies the filter accepts.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    const PhysicsWorld::Impl* impl;
    QueryFilter filter;
    RayCallback(const PhysicsWorld::Impl* i, const QueryFilter& qf, const btVector3& a, const btVector3& b)
        : ClosestRayResultCallback(a, b), impl(i), filter(qf) {}
    // Takes the place of Bullet's own group and mask test, so a body the filter refuses cannot
    // hide one behind it.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return impl->accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
    }
};

}  // namespace

// Copies each body's box out of the broadphase tree into a flat list. The entries point at the
// bodies themselves, so the list may be used only until a body leaves the world or a step moves
// the boxes.
void PhysicsWorld::Impl::refresh_bounds() {
    bounds.clear();
    const btCollisionObjectArray& all = world.getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
        const btCollisionObject* co = all[i];
        // The cast holds because the world is built on a btDbvtBroadphase, whose proxies are of
        // this type.
        const auto* proxy = static_cast<const btDbvtProxy*>(co->getBroadphaseHandle());
        if (!proxy || !proxy->leaf) continue;
        const btDbvtVolume& v = proxy->leaf->volume;
        bounds.push_back({{v.Mins().x(), v.Mins().y(), v.Mins().z()}, {v.Maxs().x(), v.Maxs().y(), v.Maxs().z()}, co});
    }
    bounds_stale = false;
}

// Decides for all queries whether a body counts. The user index is slot * 2 + part: 11 is slot 5,
// part 1, its trigger volume.
bool PhysicsWorld::Impl::accepts(const btCollisionObject* co, const QueryFilter& f) const {
    const int id = co->getUserIndex();
    // Bullet's default user index is -1, so an object that was given none stops here, before the
    // index is used to look up an entry.
    if (id < 0) return false;
    const Entry& e = entries[id >> 1];
    if (!e.object) return false;
    const bool trigger = (id & 1) == kTrigger;
    if (trigger && !f.hit_triggers) return false;
    if (!trigger && !f.hit_dynamic && e.parts[kSolid].dynamic) return false;
    // A static part is neither dynamic nor kinematic here, so neither of those two flags leaves it
    // out.
    if (!trigger && !f.hit_kinematic && !e.parts[kSolid].dynamic && !e.parts[kSolid].is_static) return false;
    if (f.ignore && e.object->is_descendant_of(*f.ignore)) return false;
    return true;
}

// The body must have passed accepts, because its user index is used as it is to find the entry.
RaycastHit PhysicsWorld::Impl::hit_of(const btCollisionObject* co, const btVector3& point, const btVector3& normal,
                                      float distance) {
    RaycastHit h;
    h.point = from_bt(point);
    h.normal = normalized(from_bt(normal));
    h.distance = distance;
    h.object = entries[co->getUserIndex() >> 1].object;
    h.trigger = (co->getUserIndex() & 1) == kTrigger;
    return h;
}

// Moves a convex shape from one point to the other and gives the first accepted body it meets.
// Bullet reports a fraction of the way, so 0.25 of an 8 m sweep is a distance of 2.
std::optional<RaycastHit> PhysicsWorld::Impl::sweep(btConvexShape& shape, const Vec3& from, const Vec3& to,
                                                     const QueryFilter& f) {
    flush();
    const float len = distance(from, to);
    // A sweep with almost no length finds nothing, even where the shape already touches a body;
    // the overlap queries answer that.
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
    // Both ends have no rotation, so the shape does not turn on its way and a capsule stays
    // upright along Y.
    a.setIdentity();
    b.setIdentity();
    a.setOrigin(to_bt(from));
    b.setOrigin(to_bt(to));
    world.convexSweepTest(&shape, a, b, cb);
    if (!cb.hasHit()) return std::nullopt;
    return hit_of(cb.m_hitCollisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction * len);
}

// Contacts of a temporary shape at `center` with every accepted body.
template <class Fn>
void PhysicsWorld::Impl::contacts_of(btCollisionShape& shape, const Vec3& center, const QueryFilter& f, Fn&& fn) {
    flush();
    // The probe lives on the stack and is never added to the world; contactTest needs it only
    // during the call.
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
        // Runs once per contact point, so fn can get the same body several times. The probe may
        // come as either object, and the normal is flipped when it is the second, so fn gets it
        // pointing from the other body towards the probe.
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

// Walks Bullet's broadphase tree and reports the nearest accepted body; the distance is the hit
// fraction times the length of the ray.
std::optional<RaycastHit> PhysicsWorld::raycast(const Vec3& from, const Vec3& to, const QueryFilter& f) {
    Impl& m = *impl_;
    m.flush();
    RayCallback cb(&m, f, to_bt(from), to_bt(to));
    m.world.rayTest(to_bt(from), to_bt(to), cb);
    if (!cb.hasHit()) return std::nullopt;
    return m.hit_of(cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld,
                    cb.m_closestHitFraction * distance(from, to));
}

// Gives only the hit point. Ordinary rays go through the flat list of bounds with one callback
// shared by all bodies, so each test can only bring the hit nearer; unusual rays go to raycast.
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
    // Written as a negated range so that a NaN, which fails every comparison, also takes the
    // raycast path, as do very short, long or distant rays.
    if (!(len > 1e-6f && len < 100.0f && reach < 4096.0f)) {
        auto hit = raycast(from, to, f);
        return hit ? std::optional<Vec3>(hit->point) : std::nullopt;
    }
    m.flush();
    // Comes after flush, since bodies that flush puts in or takes out make the list stale.
    if (m.bounds_stale) m.refresh_bounds();
    RayCallback cb(&m, f, to_bt(from), to_bt(to));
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
        // An axis the ray does not move along gets a huge number in place of a division by zero.
        // The sign picks which side of the box is met first: a direction of -0.5 gives -2 and sign
        // 1, so the upper side.
        inv[i] = dir[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[i];
        signs[i] = inv[i] < 0.0;
    }
    // As dir has length 1, this is the ray's length, and the slab test works in plain distances
    // along the ray.
    const btScalar lambda_max = dir.dot(ray_to - ray_from);
    // A leaf farther than this outside the ray's box fails the slab test
    // whatever the rounding (rays under 100 m, within 4 km of the origin, where a
    // float is finer than a quarter of it).
    constexpr float kPad = 2e-3f;
    // The ray's own box, widened on each side: x from 1 to 4 becomes 0.998 to 4.002. Leaves wholly
    // outside it are skipped before the costlier slab test.
    const float lo[3] = {std::min(from.x, to.x) - kPad, std::min(from.y, to.y) - kPad, std::min(from.z, to.z) - kPad};
    const float hi[3] = {std::max(from.x, to.x) + kPad, std::max(from.y, to.y) + kPad, std::max(from.z, to.z) + kPad};
    for (const Impl::Bounds& b : m.bounds) {
        if (b.hi[0] < lo[0] || b.lo[0] > hi[0] || b.hi[1] < lo[1] || b.lo[1] > hi[1] || b.hi[2] < lo[2] ||
            b.lo[2] > hi[2])
            continue;
        const btVector3 box[2] = {btVector3(b.lo[0], b.lo[1], b.lo[2]), btVector3(b.hi[0], b.hi[1], b.hi[2])};
        btScalar tmin = 1.f;
        if (!btRayAabb2(ray_from, inv, signs, box, tmin, 0.f, lambda_max)) continue;
        btCollisionObject* co = const_cast<btCollisionObject*>(b.co);
        // rayTestSingle does not ask the filter itself, so it must be asked here.
        if (!cb.needsCollision(co->getBroadphaseHandle())) continue;
        btCollisionWorld::rayTestSingle(from_t, to_t, co, co->getCollisionShape(), co->getWorldTransform(), cb);
        // No hit can be nearer than fraction 0, so the remaining bodies cannot change the point.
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
    // The height includes both caps, while Bullet wants only the straight part: radius 0.5 and
    // height 2 leave 1. A height below two radii leaves 0, which is a sphere.
    btCapsuleShape s(r, std::max(0.0f, height - 2 * r));
    return impl_->sweep(s, from, to, f);
}

// Gives one entry per object, holding its deepest contact, with the normal pointing from that
// object towards the capsule.
std::vector<Penetration> PhysicsWorld::capsule_overlaps(const Vec3& center, float radius, float height,
                                                        const QueryFilter& f) {
    Impl& m = *impl_;
    const float r = std::max(radius, 0.001f);
    btCapsuleShape s(r, std::max(0.0f, height - 2 * r));
    std::vector<Penetration> out;
    m.contacts_of(s, center, f, [&](const btCollisionObject* other, const btVector3& n, float dist) {
        // Bodies that only touch, at distance 0, are left out here, while overlap_sphere keeps
        // them.
        if (dist >= 0) return;
        SceneObject* o = m.entries[other->getUserIndex() >> 1].object;
        for (Penetration& p : out) {
            if (p.object == o) {
                // Contacts at -0.02 and then -0.05 leave a depth of 0.05 with the second one's
                // normal.
                if (-dist > p.depth) {
                    p.depth = -dist;
                    p.normal = normalized(from_bt(n));
                }
                return;
            }
        }
        out.push_back({o, normalized(from_bt(n)), -dist});
    });
    // Deepest first, with ties settled by id, so the result does not depend on the order in which
    // Bullet reports contacts.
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
    // Sorting by id puts repeats of an object side by side, which unique needs. Repeats come from
    // several contact points, or from a solid body and a trigger volume of the same object.
    std::sort(out.begin(), out.end(), [](SceneObject* a, SceneObject* b) { return a->id() < b->id(); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace platform
