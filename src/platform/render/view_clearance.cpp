#include "platform/render/view_clearance.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

enum class Kind { None, Box, Sphere };

Kind kind_of(std::string_view shape) {
    if (shape == "sphere") return Kind::Sphere;
    if (shape == "box" || shape == "cylinder" || shape == "capsule") return Kind::Box;
    return Kind::None;
}

// The shape's half extents in its own axes (unscaled; the model scales them).
Vec3 half_extents(Kind k, const Vec3& size) {
    if (k == Kind::Sphere) return Vec3{size.x, size.x, size.x} * 0.5f;
    return size * 0.5f;
}

// Slab test of a segment p + t d, t in [0, 1], against the box [-h, h].
std::optional<float> segment_box(const Vec3& p, const Vec3& d, const Vec3& h) {
    float t0 = 0, t1 = 1;
    const float pc[3] = {p.x, p.y, p.z}, dc[3] = {d.x, d.y, d.z}, hc[3] = {h.x, h.y, h.z};
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(dc[a]) < 1e-9f) {
            if (pc[a] < -hc[a] || pc[a] > hc[a]) return std::nullopt;
            continue;
        }
        float near_t = (-hc[a] - pc[a]) / dc[a], far_t = (hc[a] - pc[a]) / dc[a];
        if (near_t > far_t) std::swap(near_t, far_t);
        t0 = std::max(t0, near_t);
        t1 = std::min(t1, far_t);
        if (t0 > t1) return std::nullopt;
    }
    return t0;
}

std::optional<float> segment_sphere(const Vec3& p, const Vec3& d, float r) {
    const float a = dot(d, d);
    const float c = dot(p, p) - r * r;
    if (c <= 0) return 0.0f;
    if (a < 1e-12f) return std::nullopt;
    const float b = dot(p, d);
    const float disc = b * b - a * c;
    if (disc < 0) return std::nullopt;
    const float t = (-b - std::sqrt(disc)) / a;
    if (t < 0 || t > 1) return std::nullopt;
    return t;
}

}  // namespace

bool shape_contains(std::string_view shape, const Vec3& size, const Mat4& model, const Vec3& point, float margin) {
    const Kind k = kind_of(shape);
    if (k == Kind::None) return false;
    const Mat4 inv = model.inverse();
    const Vec3 local = inv.transform_point(point);
    // The margin in the shape's own units, along each axis.
    const Vec3 ax = model.column(0), ay = model.column(1), az = model.column(2);
    const Vec3 m{margin / std::max(1e-6f, length(ax)), margin / std::max(1e-6f, length(ay)),
                 margin / std::max(1e-6f, length(az))};
    const Vec3 h = half_extents(k, size);
    if (k == Kind::Sphere) {
        const float r = h.x + std::max({m.x, m.y, m.z});
        return dot(local, local) <= r * r;
    }
    return std::fabs(local.x) <= h.x + m.x && std::fabs(local.y) <= h.y + m.y && std::fabs(local.z) <= h.z + m.z;
}

std::optional<float> shape_segment_hit(std::string_view shape, const Vec3& size, const Mat4& model, const Vec3& from,
                                       const Vec3& to) {
    const Kind k = kind_of(shape);
    if (k == Kind::None) return std::nullopt;
    const Mat4 inv = model.inverse();
    const Vec3 p = inv.transform_point(from);
    const Vec3 d = inv.transform_point(to) - p;
    const Vec3 h = half_extents(k, size);
    const std::optional<float> t = k == Kind::Sphere ? segment_sphere(p, d, h.x) : segment_box(p, d, h);
    if (!t) return std::nullopt;
    return *t * distance(from, to);
}

bool shape_blocks_view(std::string_view shape, const Vec3& size, const Mat4& model, const Vec3& eye, float near_m,
                       const Vec3* look) {
    const Kind k = kind_of(shape);
    if (k == Kind::None) return false;
    // Most shapes are nowhere near the view: a bounding sphere says so cheaply.
    const Vec3 centre = model.column(3);
    const float scale = std::max({length(model.column(0)), length(model.column(1)), length(model.column(2))});
    const float reach = length(half_extents(k, size)) * scale + near_m * 1.5f;
    Vec3 closest = eye;
    if (look) {
        const Vec3 d = *look - eye;
        const float dd = dot(d, d);
        const float t = dd > 1e-12f ? std::clamp(dot(centre - eye, d) / dd, 0.0f, 1.0f) : 0.0f;
        closest = eye + d * t;
    }
    if (distance(closest, centre) > reach) return false;
    // Inside, or so close that the near plane cuts into it.
    if (shape_contains(shape, size, model, eye, near_m * 1.5f)) return true;
    if (!look) return false;
    // In the way of the runner, short of the runner itself (the look point
    // may sit just inside the ground or a platform the runner stands on).
    const float span = distance(eye, *look);
    if (span < 1e-4f) return false;
    const Vec3 end = eye + (*look - eye) * ((span - 0.3f) / span);
    if (shape_contains(shape, size, model, *look, 0.05f)) return false;
    return span > 0.3f && shape_segment_hit(shape, size, model, eye, end).has_value();
}

}  // namespace platform
