// Small vector and rotation math of the engine.
//
// Frame: Y up, +Z forward, +X right. Euler angles are degrees; a rotation
// (x, y, z) turns about Z first, then X, then Y (q = qy * qx * qz).
#pragma once

#include <cmath>

namespace platform {

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr bool operator==(const Vec3& o) const = default;
};

constexpr Vec3 operator*(float s, const Vec3& v) { return v * s; }
constexpr float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
inline Vec3 normalized(const Vec3& v) {
    const float l = length(v);
    return l > 1e-12f ? v / l : Vec3{};
}
inline float distance(const Vec3& a, const Vec3& b) { return length(a - b); }

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;  // identity by default

    static Quat axis_angle(const Vec3& axis, float degrees);
    // Rotation from Euler angles in degrees (Z, then X, then Y).
    static Quat euler(const Vec3& degrees);
    // Rotation whose forward (+Z) points along `forward` with `up` as near to up as it can.
    static Quat look_rotation(const Vec3& forward, const Vec3& up = {0, 1, 0});

    // Inline: both sit in the inner loops of transforms, physics and navigation.
    constexpr Quat operator*(const Quat& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y,
                w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w,
                w * o.w - x * o.x - y * o.y - z * o.z};
    }
    constexpr Vec3 rotate(const Vec3& v) const {
        const Vec3 u{x, y, z};
        const Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    Quat inverse() const { return {-x, -y, -z, w}; }
    // Euler angles in degrees, each in [0, 360).
    Vec3 to_euler() const;
    bool operator==(const Quat& o) const = default;
};

constexpr Vec3 operator*(const Quat& q, const Vec3& v) { return q.rotate(v); }
inline Quat normalized(const Quat& q) {
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (l < 1e-12f) return {};
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

constexpr float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
constexpr float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// repeat(v, m) = v - floor(v / m) * m, clamped to [0, m].
constexpr float kPi = 3.14159265358979f;
// An angle in degrees brought into [-180, 180): the shortest turn.
inline float wrap180(float deg) {
    deg = std::fmod(deg + 180.0f, 360.0f);
    if (deg < 0) deg += 360.0f;
    return deg - 180.0f;
}
// The heading of a direction about Y, in degrees (0 along +Z, 90 along +X).
inline float yaw_degrees(const Vec3& forward) { return std::atan2(forward.x, forward.z) * 180.0f / kPi; }

inline float repeat(float v, float m) { return clampf(v - std::floor(v / m) * m, 0.0f, m); }
// Rises from 0 to L and back to 0 as v grows, slope +-1, period 2L.
inline float ping_pong(float v, float L) { return L - std::fabs(repeat(v, L * 2.0f) - L); }
// p + (q - p) * clamp(s, 0, 1), componentwise.
inline Vec3 lerp(const Vec3& p, const Vec3& q, float s) { return p + (q - p) * clamp01(s); }
inline float lerp(float p, float q, float s) { return p + (q - p) * clamp01(s); }

}  // namespace platform
