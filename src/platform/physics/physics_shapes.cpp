/*
 * Turns the colliders of one object into one Bullet collision shape. build_shape runs each
 * collider through a Builder, which applies the object's scale and takes boxes, spheres, capsules
 * and cylinders from a ShapeCache, while hulls and triangle meshes are made anew. The results go
 * into a ShapeSet, whose root is the shape to use and whose lists hold what the root points into.
 * Problems are collected as text in errors, and a collider that yields no shape is left out.
 */
#include "physics_shapes.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>

#include "platform/physics/collider.h"

namespace platform::physics {

namespace {

// The kind leads each cache key, so a box and a cylinder with the same extents and margin get
// different entries.
enum ShapeKind { kBox, kSphere, kCapsule, kCylinder };

float abs_max(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// Bullet keeps the margin inside boxes and cylinders; a margin larger than
// half the thinnest side would turn the shape inside out.
float fitting_margin(const btVector3& half, float margin) {
    // A plate with half extents 0.5, 0.02, 0.5 and a margin of 0.04 gets min(0.04, 0.01) = 0.01.
    const float thinnest = std::min({half.x(), half.y(), half.z()});
    return std::min(margin, thinnest * 0.5f);
}

btVector3 positive(const btVector3& v) {
    constexpr float kMin = 0.001f;
    return {std::max(v.x(), kMin), std::max(v.y(), kMin), std::max(v.z(), kMin)};
}

}  // namespace

// Looks the key up and calls make only on a miss. make is a plain function pointer that cannot
// capture, so whatever decides the result must be in the key; a value left out would let two
// different shapes share an entry.
std::shared_ptr<btCollisionShape> ShapeCache::get(const Key& key, btCollisionShape* (*make)(const Key&)) {
    auto it = shapes_.find(key);
    if (it != shapes_.end()) return it->second;
    if (shapes_.size() > 512) {
        // Drop the shapes no body uses any more.
        for (auto i = shapes_.begin(); i != shapes_.end();) {
            // A count of 1 means the map holds the last reference. Shapes still in use stay, so
            // the map can grow past 512.
            i = i->second.use_count() == 1 ? shapes_.erase(i) : std::next(i);
        }
    }
    std::shared_ptr<btCollisionShape> s(make(key));
    shapes_.emplace(key, s);
    return s;
}

std::shared_ptr<btCollisionShape> ShapeCache::box(const btVector3& half, float margin) {
    // The margin is part of the key because setMargin changes the shape that all holders of this
    // entry share.
    return get({kBox, half.x(), half.y(), half.z(), margin}, [](const Key& k) -> btCollisionShape* {
        auto* s = new btBoxShape(btVector3(std::get<1>(k), std::get<2>(k), std::get<3>(k)));
        s->setMargin(std::get<4>(k));
        return s;
    });
}

std::shared_ptr<btCollisionShape> ShapeCache::sphere(float radius) {
    return get({kSphere, radius, 0, 0, 0},
               [](const Key& k) -> btCollisionShape* { return new btSphereShape(std::get<1>(k)); });
}

std::shared_ptr<btCollisionShape> ShapeCache::capsule(float radius, float cylinder, int axis) {
    return get({kCapsule, radius, cylinder, static_cast<float>(axis), 0}, [](const Key& k) -> btCollisionShape* {
        const float r = std::get<1>(k), h = std::get<2>(k);
        switch (static_cast<int>(std::get<3>(k))) {
            case 0: return new btCapsuleShapeX(r, h);
            case 2: return new btCapsuleShapeZ(r, h);
            default: return new btCapsuleShape(r, h);
        }
    });
}

std::shared_ptr<btCollisionShape> ShapeCache::cylinder(const btVector3& half, float margin) {
    return get({kCylinder, half.x(), half.y(), half.z(), margin}, [](const Key& k) -> btCollisionShape* {
        auto* s = new btCylinderShape(btVector3(std::get<1>(k), std::get<2>(k), std::get<3>(k)));
        s->setMargin(std::get<4>(k));
        return s;
    });
}

namespace {

// Holds what the shapes of one build_shape call have in common. Its methods return raw pointers
// for wiring shapes together; each shape has first been stored in out, through keep for cached
// ones or own for new ones.
struct Builder {
    const Vec3 scale;
    const ShapeUse use;
    const float margin;
    ShapeCache& cache;
    ShapeSet& out;
    std::vector<std::string>& errors;

    // A negative scale mirrors a box, sphere, capsule or cylinder onto itself, so the sign can be
    // dropped.
    Vec3 abs_scale() const { return {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}; }

    btCollisionShape* keep(std::shared_ptr<btCollisionShape> s) {
        out.shared.push_back(std::move(s));
        return out.shared.back().get();
    }
    btCollisionShape* own(btCollisionShape* s) {
        out.owned.emplace_back(s);
        return s;
    }

    btCollisionShape* box(const Vec3& size) {
        const Vec3 s = abs_scale();
        const btVector3 half = positive(btVector3(size.x * s.x, size.y * s.y, size.z * s.z) * 0.5f);
        return keep(cache.box(half, fitting_margin(half, margin)));
    }
    btCollisionShape* sphere(float radius) {
        const float r = std::max(0.001f, radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}));
        return keep(cache.sphere(r));
    }
    // Scale along the axis stretches the length, and the larger of the other two widens the
    // radius. With scale (2, 3, 1), radius 0.5, height 2 and axis 1, r is 1, the length 6 and the
    // cylinder 4. If the caps alone exceed the length, the cylinder is 0 and a ball remains.
    btCollisionShape* capsule(float radius, float height, int axis) {
        const float along = axis == 0 ? scale.x : (axis == 2 ? scale.z : scale.y);
        const float across = axis == 0 ? abs_max(scale.y, scale.z) : (axis == 2 ? abs_max(scale.x, scale.y) : abs_max(scale.x, scale.z));
        const float r = std::max(0.001f, radius * across);
        const float length = height * std::fabs(along);
        return keep(cache.capsule(r, std::max(0.0f, length - 2 * r), axis));
    }
    btCollisionShape* cylinder(const Vec3& size) {
        const Vec3 s = abs_scale();
        const btVector3 half = positive(btVector3(size.x * s.x, size.y * s.y, size.z * s.z) * 0.5f);
        return keep(cache.cylinder(half, fitting_margin(half, margin)));
    }
    // Points keep the sign of the scale, since a mirrored hull can differ from the original. The
    // false puts off the bounds update for each point, so recalcLocalAabb must follow the loop.
    btCollisionShape* hull(const std::vector<Vec3>& points) {
        auto* h = new btConvexHullShape();
        for (const Vec3& p : points) h->addPoint(btVector3(p.x * scale.x, p.y * scale.y, p.z * scale.z), false);
        h->recalcLocalAabb();
        h->setMargin(margin);
        return own(h);
    }
    btCollisionShape* triangles(const std::vector<Vec3>& vertices, const std::vector<std::uint32_t>& indices) {
        auto mesh = std::make_unique<ShapeSet::Mesh>();
        mesh->vertices.reserve(vertices.size() * 3);
        for (const Vec3& p : vertices) {
            mesh->vertices.push_back(p.x * scale.x);
            mesh->vertices.push_back(p.y * scale.y);
            mesh->vertices.push_back(p.z * scale.z);
        }
        mesh->indices.assign(indices.begin(), indices.end());
        // Bullet reads the vertices and indices through these pointers without copying them, so
        // both vectors must be filled before this call and must live as long as the shape; that is
        // why the Mesh is stored in out.meshes.
        mesh->arrays = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(indices.size() / 3), mesh->indices.data(), 3 * static_cast<int>(sizeof(int)),
            static_cast<int>(vertices.size()), mesh->vertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
        auto* shape = new btBvhTriangleMeshShape(mesh->arrays.get(), true);
        out.meshes.push_back(std::move(mesh));
        out.concave = true;
        return own(shape);
    }

    btCollisionShape* mesh(const MeshCollider& m) {
        if (!m.vertices.empty()) {
            if (m.indices.size() % 3 != 0 || m.indices.empty()) {
                errors.push_back("indices must be three per triangle (has " + std::to_string(m.indices.size()) + ")");
                return nullptr;
            }
            // An index past the vertices would make Bullet read outside the array.
            for (std::uint32_t i : m.indices) {
                if (i >= m.vertices.size()) {
                    errors.push_back("index " + std::to_string(i) + " is past the " +
                                     std::to_string(m.vertices.size()) + " vertices");
                    return nullptr;
                }
            }
            if (use == ShapeUse::Kinematic) return triangles(m.vertices, m.indices);
            return hull(m.vertices);
        }
        const Vec3& s = m.size;
        if (m.shape == "box") return box(s);
        if (m.shape == "sphere") return sphere(0.5f * std::max({s.x, s.y, s.z}));
        if (m.shape == "capsule") return capsule(0.5f * std::max(s.x, s.z), s.y, 1);
        if (m.shape == "cylinder") return cylinder(s);
        if (m.shape == "ramp") {
            const float x = s.x / 2, y = s.y / 2, z = s.z / 2;
            // Four corners of the floor and two raised ones at +z; the hull closes the slope from
            // the low edge at -z.
            return hull({{-x, -y, -z}, {x, -y, -z}, {-x, -y, z}, {x, -y, z}, {-x, y, z}, {x, y, z}});
        }
        errors.push_back("unknown shape \"" + m.shape + "\" (box, sphere, capsule, cylinder, ramp); using a box");
        return box(s);
    }

    btCollisionShape* of(const Collider& c) {
        if (auto* b = dynamic_cast<const BoxCollider*>(&c)) return box(b->size);
        if (auto* s = dynamic_cast<const SphereCollider*>(&c)) return sphere(s->radius);
        if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
            if (k->axis < 0 || k->axis > 2) {
                errors.push_back("axis " + std::to_string(k->axis) + " is not 0, 1 or 2; using 1 (Y)");
                return capsule(k->radius, k->height, 1);
            }
            return capsule(k->radius, k->height, k->axis);
        }
        if (auto* m = dynamic_cast<const MeshCollider*>(&c)) return mesh(*m);
        errors.push_back("unknown collider kind");
        return nullptr;
    }
};

}  // namespace

// Returns false only when no collider gave a shape. A true result can still come with errors, for
// example when a bad capsule axis was built as Y.
bool build_shape(const std::vector<Collider*>& colliders, const Vec3& scale, ShapeUse use, float margin,
                 ShapeCache& cache, ShapeSet& out, std::vector<std::string>& errors) {
    Builder b{scale, use, margin, cache, out, errors};
    struct Child {
        btCollisionShape* shape;
        Vec3 offset;
    };
    std::vector<Child> children;
    for (const Collider* c : colliders) {
        const std::size_t before = errors.size();
        btCollisionShape* s = b.of(*c);
        for (std::size_t i = before; i < errors.size(); ++i) errors[i] = c->class_info().name + ": " + errors[i];
        if (!s) continue;
        children.push_back({s, {c->center.x * scale.x, c->center.y * scale.y, c->center.z * scale.z}});
    }
    if (children.empty()) return false;
    if (children.size() == 1 && children[0].offset == Vec3{}) {
        out.root = children[0].shape;
        return true;
    }
    if (children.size() == 1) {
        // A lone round shape off the origin (a character's capsule above its
        // feet) stays one convex shape rather than a compound: Bullet sweeps
        // only convex bodies in continuous collision.
        const btVector3 at = to_bt(children[0].offset);
        btVector3 centres[2];
        btScalar radii[2];
        int count = 0;
        // getHalfHeight leaves out the caps, so the spheres sit at the cap centres and their hull
        // is the same capsule. Radius 0.5, cylinder 1 along Y and offset (0, 1, 0) give centres at
        // y 0.5 and 1.5. The cast also matches the X and Z capsules, which derive from
        // btCapsuleShape.
        if (auto* cap = dynamic_cast<btCapsuleShape*>(children[0].shape)) {
            btVector3 axis(0, 0, 0);
            axis[cap->getUpAxis()] = cap->getHalfHeight();
            centres[0] = at - axis;
            centres[1] = at + axis;
            radii[0] = radii[1] = cap->getRadius();
            count = 2;
        } else if (auto* ball = dynamic_cast<btSphereShape*>(children[0].shape)) {
            centres[0] = at;
            radii[0] = ball->getRadius();
            count = 1;
        }
        if (count > 0) {
            out.root = b.own(new btMultiSphereShape(centres, radii, count));
            return true;
        }
    }
    // Reached with several colliders, or with one offset shape that is not round. The compound
    // stores bare child pointers and does not delete them, so the children must stay alive in out
    // while root is used.
    auto* compound = new btCompoundShape(true, static_cast<int>(children.size()));
    for (const Child& c : children) {
        btTransform t;
        t.setIdentity();
        t.setOrigin(to_bt(c.offset));
        compound->addChildShape(t, c.shape);
    }
    out.root = b.own(compound);
    return true;
}

}  // namespace platform::physics
