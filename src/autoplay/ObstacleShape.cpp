/*
 * Reduces a collider to a box, sphere or capsule and finds nearest points on it. `of` bakes the
 * object's world scale into the sizes and the centre offset but leaves out its rotation and
 * position, so `closest_point` has to be given the placed centre and turned axis. `reach` needs
 * neither, since turning an offset keeps its length.
 */
#include "autoplay/ObstacleShape.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/physics/collider.h"

namespace autoplay {

using platform::Vec3;

bool ObstacleShape::of(const platform::Collider& c, const platform::SceneObject& o, ObstacleShape& s) {
    const Vec3 sc = o.lossy_scale();
    const Vec3 as{std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)};
    const float big = std::max({as.x, as.y, as.z});
    // Written before the collider's type is known, so a false return still leaves `center`
    // changed.
    s.center = {c.center.x * as.x, c.center.y * as.y, c.center.z * as.z};
    if (const auto* b = dynamic_cast<const platform::BoxCollider*>(&c)) {
        s.kind = Box;
        s.half = {b->size.x * as.x * 0.5f, b->size.y * as.y * 0.5f, b->size.z * as.z * 0.5f};
        return true;
    }
    if (const auto* sp = dynamic_cast<const platform::SphereCollider*>(&c)) {
        s.kind = Sphere;
        s.radius = sp->radius * big;
        return true;
    }
    if (const auto* cap = dynamic_cast<const platform::CapsuleCollider*>(&c)) {
        s.kind = Capsule;
        const int ax = std::clamp(cap->axis, 0, 2);
        const float along = ax == 0 ? as.x : (ax == 1 ? as.y : as.z);
        s.radius = cap->radius * big;
        // The height includes both caps: height 2 and radius 0.5 at scale 1 leave 1 - 0.5 = 0.5. A
        // capsule no taller than its caps gets 0 and acts as a sphere.
        s.half_length = std::max(cap->height * along * 0.5f - s.radius, 0.0f);
        s.axis = ax == 0 ? Vec3{1, 0, 0} : (ax == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
        return true;
    }
    if (const auto* m = dynamic_cast<const platform::MeshCollider*>(&c)) {
        Vec3 size = m->size;
        if (!m->vertices.empty()) {
            Vec3 lo = m->vertices[0], hi = m->vertices[0];
            for (const Vec3& v : m->vertices) {
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            }
            size = hi - lo;
            // Vertices may lie off the mesh origin, so the middle of their bounds joins the
            // offset: x from 0 to 4 at scale 2 shifts it by 4.
            s.center = s.center + Vec3{(lo.x + hi.x) * 0.5f * as.x, (lo.y + hi.y) * 0.5f * as.y,
                                       (lo.z + hi.z) * 0.5f * as.z};
        }
        // The shape name counts only for a mesh without vertices.
        if (m->vertices.empty() && m->shape == "sphere") {
            s.kind = Sphere;
            s.radius = size.x * 0.5f * big;
        } else if (m->vertices.empty() && m->shape == "capsule") {
            s.kind = Capsule;
            s.radius = size.x * 0.5f * std::max(as.x, as.z);
            s.half_length = std::max(size.y * as.y * 0.5f - s.radius, 0.0f);
            s.axis = {0, 1, 0};
        } else {
            s.kind = Box;
            s.half = {size.x * as.x * 0.5f, size.y * as.y * 0.5f, size.z * as.z * 0.5f};
        }
        return true;
    }
    return false;
}

float ObstacleShape::reach() const {
    const float c = platform::length(center);
    switch (kind) {
        case Box: return c + platform::length(half);
        case Sphere: return c + radius;
        case Capsule: return c + half_length + radius;
    }
    return c;
}

Vec3 ObstacleShape::closest_point(const Vec3& c, const platform::Quat& rot, const Vec3& world_axis,
                                  const Vec3& p) const {
    switch (kind) {
        case Box: {
            // In the box's own axes, clamping each coordinate gives the nearest point; a point
            // inside stays where it is.
            const Vec3 l = rot.inverse() * (p - c);
            const Vec3 q{std::clamp(l.x, -half.x, half.x), std::clamp(l.y, -half.y, half.y),
                         std::clamp(l.z, -half.z, half.z)};
            return c + rot * q;
        }
        case Sphere: {
            const Vec3 d = p - c;
            const float l = platform::length(d);
            // Returning `p` within the radius also keeps a zero distance out of the division.
            return l <= radius ? p : c + d * (radius / l);
        }
        case Capsule: {
            // The projection is a true distance only for a `world_axis` of unit length; the clamp
            // stops it at the cap centres.
            const float t = std::clamp(platform::dot(p - c, world_axis), -half_length, half_length);
            const Vec3 on = c + world_axis * t;
            const Vec3 d = p - on;
            const float l = platform::length(d);
            return l <= radius ? p : on + d * (radius / l);
        }
    }
    return c;
}

}  // namespace autoplay
