// 4x4 matrices for drawing: column-major (OpenGL order), acting on column
// vectors. The world frame is the engine's: Y up, +X right, +Z forward. View
// space keeps it (the camera looks along +Z); the projections map view depth
// into OpenGL's -1..1 clip range.
#pragma once

#include "platform/core/math.h"

namespace platform {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // identity

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }

    static Mat4 identity() { return {}; }
    static Mat4 translation(const Vec3& t);
    static Mat4 scaling(const Vec3& s);
    static Mat4 rotation(const Quat& q);
    // translation * rotation * scaling.
    static Mat4 trs(const Vec3& t, const Quat& q, const Vec3& s);
    // The view matrix of a camera at `eye` turned by `orientation`.
    static Mat4 view(const Vec3& eye, const Quat& orientation);
    // Perspective with a vertical field of view; depth along +Z.
    static Mat4 perspective(float fov_y_deg, float aspect, float near_m, float far_m);
    // Orthographic box [l, r] x [b, t] x [n, f] in view space.
    static Mat4 ortho(float l, float r, float b, float t, float n, float f);

    Mat4 operator*(const Mat4& o) const;
    Vec3 transform_point(const Vec3& p) const;   // with the perspective divide
    Vec3 transform_vector(const Vec3& v) const;  // no translation
    Vec3 column(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]}; }
    // General inverse; identity when singular.
    Mat4 inverse() const;
};

}  // namespace platform
