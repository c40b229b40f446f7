// An obstacle's collider as the bot sees it: a box, a sphere or a capsule in
// its object's axes at the object's world scale (a mesh counts as its
// bounding box, or as the sphere or capsule it stands for).
#pragma once

#include "platform/core/math.h"

namespace platform {
class Collider;
class SceneObject;
}  // namespace platform

namespace autoplay {

class ObstacleShape {
public:
    enum Kind { Box, Sphere, Capsule } kind = Box;
    platform::Vec3 half{};         // box half extents (world scale)
    float radius = 0;              // sphere and capsule
    float half_length = 0;         // capsule: half the axis between the cap centres
    platform::Vec3 axis{0, 1, 0};  // capsule axis in the object's axes
    platform::Vec3 center{};       // offset in the object's axes (world scale)

    // The shape of a collider on `o`; false for a collider of no known shape.
    static bool of(const platform::Collider& c, const platform::SceneObject& o, ObstacleShape& out);

    // Bounding radius about the object's position.
    float reach() const;
    // Bounding radius about the shape's centre.
    float spread() const { return kind == Box ? platform::length(half) : half_length + radius; }

    // The point of the shape nearest to `p`, with the shape's centre at `c`
    // (the object's position plus its rotation `rot` applied to `center`) and,
    // for a capsule, its axis turned to `world_axis` (rot applied to `axis`).
    platform::Vec3 closest_point(const platform::Vec3& c, const platform::Quat& rot, const platform::Vec3& world_axis,
                                 const platform::Vec3& p) const;
};

}  // namespace autoplay
