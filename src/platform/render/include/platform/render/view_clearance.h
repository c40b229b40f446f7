// What the camera must not show: the inside of a drawn shape, and (for a
// camera that follows a runner) a shape standing between it and the runner.
// The renderer leaves such a shape out of the picture for that frame (its
// shadow stays), so a swinging ball that passes over the camera, a gantry
// post it backs into or an obstacle whose collider is off never fills the
// screen from the inside or hides the runner.
//
// Shapes are a MeshRenderer's: "box" (size = full extents), "sphere"
// (diameter size.x), "cylinder" and "capsule" (taken as their box); other
// shapes (the humanoid figures) are never left out. `model` places the
// shape: translation * rotation * scale of its object.
#pragma once

#include <optional>
#include <string_view>

#include "platform/core/math.h"
#include "platform/render/render_math.h"

namespace platform {

// Whether `point` lies inside the shape grown by `margin` metres.
bool shape_contains(std::string_view shape, const Vec3& size, const Mat4& model, const Vec3& point, float margin);

// Distance from `from` along the segment to `to` at which it enters the
// shape (0 when `from` is inside); none when it misses.
std::optional<float> shape_segment_hit(std::string_view shape, const Vec3& size, const Mat4& model, const Vec3& from,
                                       const Vec3& to);

// Whether the shape is left out of a picture taken from `eye` (with its near
// plane `near_m` away), looking at `look` when there is a runner to keep in
// view (null otherwise).
bool shape_blocks_view(std::string_view shape, const Vec3& size, const Mat4& model, const Vec3& eye, float near_m,
                       const Vec3* look);

}  // namespace platform
