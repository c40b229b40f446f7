/*
 * Converts between quaternions, Euler angles in degrees, axis-angle turns and look directions.
 * Euler turns apply Z first, then X, then Y; to_euler takes apart the same product that euler
 * builds, so the two must keep one order. Radians stay inside the functions, and angles read back
 * are wrapped to start again from 0 at 360.
 */
#include "platform/core/math.h"

namespace platform {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

float wrap360(float deg) {
    float d = std::fmod(deg, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative such as -1e-6 rounds to exactly 360 in the addition above, so it is folded
    // to 0 here.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}
}  // namespace

Quat Quat::axis_angle(const Vec3& axis, float degrees) {
    const Vec3 a = platform::normalized(axis);
    const float h = degrees * kDegToRad * 0.5f;
    const float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Quat Quat::euler(const Vec3& d) {
    const Quat qx = axis_angle({1, 0, 0}, d.x);
    const Quat qy = axis_angle({0, 1, 0}, d.y);
    const Quat qz = axis_angle({0, 0, 1}, d.z);
    return qy * qx * qz;
}

Vec3 Quat::to_euler() const {
    // Columns of the rotation matrix R = Ry * Rx * Rz.
    const Vec3 r = rotate({1, 0, 0});
    const Vec3 u = rotate({0, 1, 0});
    const Vec3 f = rotate({0, 0, 1});
    // m12 = -sin(x): row 1 (y component) of the forward column.
    const float sx = clampf(-f.y, -1.0f, 1.0f);
    const float ex = std::asin(sx);
    float ey, ez;
    // f.x and f.z both carry cos(x) as a factor, so past about 89.7 degrees they are too small to
    // tell Y from Z.
    if (std::fabs(sx) < 0.99999f) {
        ey = std::atan2(f.x, f.z);
        ez = std::atan2(r.y, u.y);
    } else {
        // Gimbal lock: fold Z into Y.
        ey = std::atan2(-r.z, r.x);
        ez = 0;
    }
    return {wrap360(ex * kRadToDeg), wrap360(ey * kRadToDeg), wrap360(ez * kRadToDeg)};
}

Quat Quat::look_rotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = platform::normalized(forward);
    if (length(f) < 1e-6f) return {};
    Vec3 r = cross(up, f);
    if (length(r) < 1e-6f) r = cross(Vec3{0, 0, 1}, f);  // looking straight up or down
    r = platform::normalized(r);
    const Vec3 u = cross(f, r);
    // Matrix with columns r, u, f to quaternion.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    Quat q;
    const float tr = m00 + m11 + m22;
    // Divides by four times a component known to be large: a half turn about Y has trace -1 and
    // takes the m11 branch with s = 4, giving y = 1, w = 0.
    if (tr > 0) {
        const float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return normalized(q);
}

}  // namespace platform
