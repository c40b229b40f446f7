// The primitive meshes the scene renderer draws, and how a MeshRenderer shape
// breaks down into them. Pure geometry: no graphics library, testable.
//
// Unit meshes (object space, metres):
//   Box       the cube [-0.5, 0.5]^3
//   Sphere    diameter 1, centred
//   Cylinder  diameter 1, height 1 along Y, centred
//   Plane     the square [-0.5, 0.5] in X and Z at y = 0, facing +Y
//   Ramp      a wedge in [-0.5, 0.5]^3: flat bottom, vertical back at +Z,
//             slope from the bottom edge at -Z up to the top edge at +Z
// Triangles wind so that cross(b - a, c - a) points out of the surface.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/character/animator.h"
#include "platform/core/math.h"
#include "platform/render/render_math.h"

namespace platform {

enum class PrimitiveMesh : int { Box, Sphere, Cylinder, Plane, Ramp, Count };

struct MeshData {
    std::vector<float> vertices;         // x y z nx ny nz per vertex
    std::vector<std::uint32_t> indices;  // triangles
    std::size_t vertex_count() const { return vertices.size() / 6; }
};

// Full: the meshes as a player sees them up close. Low: the round meshes
// (sphere, cylinder) with about a quarter of the triangles, for what only
// covers a few pixels and for the shadow map, where a few facets do not show;
// the flat meshes are the same at both.
enum class MeshDetail { Full, Low };
MeshData build_primitive_mesh(PrimitiveMesh mesh, MeshDetail detail = MeshDetail::Full);

// One piece of a shape: a unit mesh placed in the object's space.
struct PrimitivePart {
    PrimitiveMesh mesh = PrimitiveMesh::Box;
    Mat4 local;             // unit mesh -> object space
    Vec3 tint{1, 1, 1};     // multiplies the renderer's colour
    bool fixed_color = false;  // tint is the colour itself (skin, eyes)
    bool emissive = false;  // drawn unlit whatever the renderer says
};

// Pieces of a character of overall size (shoulder width, height, depth),
// standing on the origin (feet at y = 0, head at size.y), facing +Z, posed
// by the joint angles of animator.h.
void humanoid_parts(const Vec3& size, const LimbPose& pose, std::vector<PrimitivePart>& out);

// One limb of a character standing for a ragdoll body: a rounded segment
// along the body's Y axis with the given diameter and length.
void limb_parts(float diameter, float length, std::vector<PrimitivePart>& out);

// The pieces of one body of a limp ragdoll, in the body's own axes (centred
// on it), coloured like the same part of humanoid_parts.
//   Pelvis, Torso    a box of full extents `size`
//   Head             a head of diameter size.x, eyes towards +Z
//   arms and legs    a rounded limb of diameter size.x and length size.y
//                    along Y (sleeves and skin, trousers)
enum class RagdollPiece { Pelvis, Torso, Head, UpperArm, LowerArm, UpperLeg, LowerLeg };
void ragdoll_piece_parts(RagdollPiece piece, const Vec3& size, std::vector<PrimitivePart>& out);

// Appends the pieces of a MeshRenderer shape of `size`. Returns false for an
// unknown shape name (nothing appended). `pose` is used by "humanoid" only.
bool shape_parts(std::string_view shape, const Vec3& size, const LimbPose& pose, std::vector<PrimitivePart>& out);

// Centre of the shape's bounds in object space (the humanoid stands on the
// origin, every other shape is centred on it).
Vec3 shape_centre(std::string_view shape, const Vec3& size);
// Radius of a sphere around shape_centre that holds the shape (for culling).
float shape_bounding_radius(std::string_view shape, const Vec3& size);

}  // namespace platform
