// Colliders. An object with colliders and no RigidBody is kinematic: the
// physics world follows its transform when scripts move it. A collider takes
// part in physics (and contact reports) only while it is enabled and its
// object is live. Switching it off ends its contacts without exit reports;
// switching it on inside a trigger volume gives a new enter.
//
// Shapes are in the object's own axes, scaled by its lossy (world) scale;
// `center` offsets the shape (also scaled). After changing a shape field at
// run time call changed(); the body is rebuilt before the next physics step.
// The colliders of one object form one solid body (and one trigger volume);
// its friction and bounce are those of its first enabled solid collider.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

class PhysicsWorld;

class Collider : public Component {
public:
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    bool is_trigger = false;
    // Physic material; with has_material false the engine's defaults apply
    // (PhysicsSettings: friction 0.5, bounce 0).
    bool has_material = false;
    float friction = 0.5f;    // 0..1 and more
    float bounciness = 0.0f;  // 0..1
    // Gives the collider a physic material.
    void set_material(float friction, float bounciness);
    // Removes the physic material: the engine's default friction and bounce apply.
    void clear_material();
    Vec3 center{};  // offset in the object's own axes

    // Friction and bounce in effect (the material's or the defaults).
    float effective_friction(float default_friction) const { return has_material ? friction : default_friction; }
    float effective_bounciness(float default_bounce) const { return has_material ? bounciness : default_bounce; }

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
    // Bumped when shape or material change, so the physics world rebuilds the body.
    std::uint64_t shape_version() const { return shape_version_; }
    void changed();

protected:
    bool enabled_ = true;
    std::uint64_t shape_version_ = 0;
    PhysicsWorld* world_ = nullptr;  // set while the object is live in a scene with physics
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};  // m, full extents
    static void describe(Describer<BoxCollider>& d) {
        describe_common(d);
        d.field("size", &BoxCollider::size);
    }
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;  // m; scaled by the largest axis of the object's scale
    static void describe(Describer<SphereCollider>& d) {
        describe_common(d);
        d.field("radius", &SphereCollider::radius);
    }
};

// Capsule along an axis of the object: 0 = X, 1 = Y, 2 = Z. `height` is the
// whole length including both caps (at least 2 * radius).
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

// A triangle mesh. `shape` names a built-in mesh sized by `size` (full
// extents): "box", "sphere", "capsule" (along Y, diameter size.x, whole
// length size.y), "cylinder" (along Y) or "ramp" (a wedge rising towards +Z).
// Or the triangles are given in code in `vertices` and `indices`.
//
// Given triangles make a static triangle mesh on kinematic objects and their
// convex hull on dynamic bodies and trigger volumes (a triangle mesh has no
// inside). The built-in shapes are convex, so the engine uses the exact shape
// they describe (a box, a capsule...) for every kind of body.
class MeshCollider : public Collider {
public:
    std::string shape = "box";
    Vec3 size{1, 1, 1};
    std::vector<Vec3> vertices;          // in the object's own axes; empty: use `shape`
    std::vector<std::uint32_t> indices;  // three per triangle
    static void describe(Describer<MeshCollider>& d) {
        describe_common(d);
        d.field("shape", &MeshCollider::shape);
        d.field("size", &MeshCollider::size);
    }
};

}  // namespace platform
