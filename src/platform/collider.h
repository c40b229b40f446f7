// Colliders. An object with colliders and no RigidBody is kinematic: the
// physics world follows its transform when scripts move it. A collider takes
// part in physics (and contact reports) only while it is enabled and its
// object is live. Switching it off ends its contacts without exit reports;
// switching it on inside a trigger volume gives a new enter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/class_info.h"
#include "platform/component.h"
#include "platform/math.h"

namespace platform {

class Collider : public Component {
public:
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    bool is_trigger = false;
    // Physic material; with has_material false the engine's defaults apply.
    bool has_material = false;
    float friction = 0.5f;    // 0..1 and more
    float bounciness = 0.0f;  // 0..1
    // Removes the physic material: the engine's default friction and bounce apply.
    void clear_material();
    Vec3 center{};  // offset in the object's own axes

    // Fields every collider shares; subclasses call this from describe().
    template <class T>
    static void describe_common(Describer<T>& d) {
        d.field("enabled", &T::enabled_);
        d.field("is_trigger", &T::is_trigger);
        d.field("has_material", &T::has_material);
        d.field("friction", &T::friction);
        d.field("bounciness", &T::bounciness);
        d.field("center", &T::center);
    }

    void on_activated() override;
    void on_deactivated() override;
    void on_destroyed() override;
    // Bumped when shape or material change, so the physics world rebuilds the body.
    std::uint64_t shape_version() const { return shape_version_; }
    void changed() { ++shape_version_; }

protected:
    bool enabled_ = true;
    std::uint64_t shape_version_ = 0;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};
    static void describe(Describer<BoxCollider>& d) {
        describe_common(d);
        d.field("size", &BoxCollider::size);
    }
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    static void describe(Describer<SphereCollider>& d) {
        describe_common(d);
        d.field("radius", &SphereCollider::radius);
    }
};

// Capsule along an axis of the object: 0 = X, 1 = Y, 2 = Z. `height` is the
// whole length including both caps.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int axis = 1;
    static void describe(Describer<CapsuleCollider>& d) {
        describe_common(d);
        d.field("radius", &CapsuleCollider::radius);
        d.field("height", &CapsuleCollider::height);
        d.field("axis", &CapsuleCollider::axis);
    }
};

// A triangle mesh. `shape` names a built-in mesh ("capsule", "box", "ramp",
// "cylinder") sized by `size`, or the triangles are given in code. On a
// dynamic body the mesh is approximated by its convex hull.
class MeshCollider : public Collider {
public:
    std::string shape = "box";
    Vec3 size{1, 1, 1};
    std::vector<Vec3> vertices;         // in the object's own axes; empty: use `shape`
    std::vector<std::uint32_t> indices;  // three per triangle
    static void describe(Describer<MeshCollider>& d) {
        describe_common(d);
        d.field("shape", &MeshCollider::shape);
        d.field("size", &MeshCollider::size);
    }
};

}  // namespace platform
