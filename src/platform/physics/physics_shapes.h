// Internal to the physics world (includes Bullet): Bullet shapes built from
// an object's colliders, and the conversions between our math and Bullet's.
#pragma once

#include <btBulletCollisionCommon.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/math.h"

namespace platform {

class Collider;

namespace physics {

inline btVector3 to_bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion to_bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat from_bt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// What the shape is for: given triangles stay a triangle mesh only on solid
// kinematic bodies; dynamic bodies and trigger volumes use their convex hull.
enum class ShapeUse { Dynamic, Kinematic, Trigger };

// Primitive shapes shared by every body of the same kind and size.
class ShapeCache {
public:
    std::shared_ptr<btCollisionShape> box(const btVector3& half, float margin);
    std::shared_ptr<btCollisionShape> sphere(float radius);
    // `cylinder` is the straight part between the caps.
    std::shared_ptr<btCollisionShape> capsule(float radius, float cylinder, int axis);
    std::shared_ptr<btCollisionShape> cylinder(const btVector3& half, float margin);

private:
    using Key = std::tuple<int, float, float, float, float>;
    std::shared_ptr<btCollisionShape> get(const Key& key, btCollisionShape* (*make)(const Key&));
    std::map<Key, std::shared_ptr<btCollisionShape>> shapes_;
};

// The shape of one body: `root` is owned by `owned` or `shared`.
struct ShapeSet {
    struct Mesh {
        std::vector<btScalar> vertices;
        std::vector<int> indices;
        std::unique_ptr<btTriangleIndexVertexArray> arrays;
    };
    std::vector<std::unique_ptr<Mesh>> meshes;              // outlive the shapes using them
    std::vector<std::shared_ptr<btCollisionShape>> shared;  // from the cache
    std::vector<std::unique_ptr<btCollisionShape>> owned;   // hulls, meshes, compounds
    btCollisionShape* root = nullptr;
    bool concave = false;  // a triangle mesh is part of it (never on a moving body)
};

// Builds the shape of `colliders` (all of one object, scaled by `scale`).
// Bad data in a collider is described in `errors` (one line each) and that
// collider is left out. Returns false if no shape was made.
bool build_shape(const std::vector<Collider*>& colliders, const Vec3& scale, ShapeUse use, float margin,
                 ShapeCache& cache, ShapeSet& out, std::vector<std::string>& errors);

}  // namespace physics
}  // namespace platform
