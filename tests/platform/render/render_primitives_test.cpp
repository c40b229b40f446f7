/*
 * Checks geometry at two levels: the placed parts that make up a figure, a ragdoll piece or a
 * plain shape, and the unit meshes such parts are drawn with. The functions under test append
 * parts to a vector, each with a matrix that places a unit mesh, and bounds_of() measures the
 * result. It relies on meshes staying within half a unit of their origin, which the last test
 * confirms vertex by vertex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/render_primitives.h"

using namespace platform;

namespace {

struct Bounds {
    // Starts inside out, so the first corner sets both ends; with no parts it stays that way.
    Vec3 min{1e9f, 1e9f, 1e9f}, max{-1e9f, -1e9f, -1e9f};
};

// Bounds of the pieces: each unit mesh's corners through its placement.
Bounds bounds_of(const std::vector<PrimitivePart>& parts) {
    Bounds b;
    // The corners enclose the mesh, so the bounds may come out too large but never too small. A
    // unit ball turned 45 degrees about one axis measures about 1.41 across instead of 1, which is
    // one reason the tests below allow some slack.
    for (const PrimitivePart& p : parts)
        for (float x : {-0.5f, 0.5f})
            for (float y : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f}) {
                    const Vec3 q = p.local.transform_point({x, y, z});
                    b.min = {std::min(b.min.x, q.x), std::min(b.min.y, q.y), std::min(b.min.z, q.z)};
                    b.max = {std::max(b.max.x, q.x), std::max(b.max.y, q.y), std::max(b.max.z, q.z)};
                }
    return b;
}

TEST(HumanoidParts, TheFigureStandsOnItsOriginAndIsAsTallAsItsSize) {
    // A character's origin is at its feet (player character, ragdoll, navigation agents).
    for (const Vec3 size : {Vec3{0.6f, 1.8f, 0.35f}, Vec3{0.3f, 0.9f, 0.2f}}) {
        std::vector<PrimitivePart> parts;
        ASSERT_TRUE(shape_parts("humanoid", size, LimbPose{}, parts));
        const Bounds b = bounds_of(parts);
        // For the 1.8 tall figure the feet may be off by 0.072, the head by 0.108, and the width
        // may reach 0.72.
        EXPECT_NEAR(b.min.y, 0.0f, 0.04f * size.y) << "feet";
        EXPECT_NEAR(b.max.y, size.y, 0.06f * size.y) << "top of the head";
        EXPECT_LE(b.max.x - b.min.x, size.x * 1.2f) << "wider than its shoulders";
        // With the origin at the feet the centre is half the height up, unlike the plain shapes,
        // whose centre is at height 0.
        EXPECT_NEAR(shape_centre("humanoid", size).y, size.y * 0.5f, 1e-5);
    }
}

TEST(HumanoidParts, ARunningPoseMovesTheLimbsButKeepsTheFigureTogether) {
    const Vec3 size{0.6f, 1.8f, 0.35f};
    std::vector<PrimitivePart> rest, run;
    shape_parts("humanoid", size, LimbPose{}, rest);
    LimbPose stride;
    // The legs swing against each other and each arm against the leg on its own side: left leg 35,
    // left arm -30.
    stride.left_leg_swing = 35;
    stride.right_leg_swing = -35;
    stride.left_arm_swing = -30;
    stride.right_arm_swing = 30;
    stride.left_knee = 40;
    shape_parts("humanoid", size, stride, run);
    // A pose only moves parts; it must not add or drop any.
    ASSERT_EQ(rest.size(), run.size());
    const Bounds a = bounds_of(rest), b = bounds_of(run);
    EXPECT_GT(b.max.z - b.min.z, (a.max.z - a.min.z) * 1.5f) << "the stride reaches forward and back";
    // The upper limit catches a limb turned about the wrong point: front to back the stride must
    // stay under the figure's height of 1.8.
    EXPECT_LT(b.max.z - b.min.z, size.y) << "limbs came apart";
    // The radius is asked for without a pose, so it cannot depend on the stride.
    EXPECT_LT(shape_bounding_radius("humanoid", size), 2.0f * size.y);
}

TEST(RagdollPieces, EachBodyIsDrawnCentredOnItselfAtItsSize) {
    struct Case {
        RagdollPiece piece;
        Vec3 size;
    };
    for (const Case& c : {Case{RagdollPiece::Pelvis, {0.5f, 0.2f, 0.27f}}, Case{RagdollPiece::Torso, {0.54f, 0.43f, 0.27f}},
                          Case{RagdollPiece::Head, {0.3f, 0.3f, 0.3f}}, Case{RagdollPiece::UpperArm, {0.14f, 0.3f, 0.14f}},
                          Case{RagdollPiece::LowerLeg, {0.18f, 0.41f, 0.18f}}}) {
        std::vector<PrimitivePart> parts;
        ragdoll_piece_parts(c.piece, c.size, parts);
        ASSERT_FALSE(parts.empty());
        const Bounds b = bounds_of(parts);
        // A tenth of the size plus 0.01: the torso, 0.43 high, may be off by 0.053.
        EXPECT_NEAR(b.max.y - b.min.y, c.size.y, 0.1f * c.size.y + 0.01f) << static_cast<int>(c.piece);
        // The sum of top and bottom is twice the offset of the middle, so 0.02 allows a piece to
        // sit 0.01 off centre.
        EXPECT_NEAR(b.max.y + b.min.y, 0.0f, 0.02f) << static_cast<int>(c.piece) << " is not centred";
        EXPECT_NEAR(b.max.x - b.min.x, c.size.x, 0.1f * c.size.x + 0.01f) << static_cast<int>(c.piece);
    }
}

TEST(ShapeParts, UnknownShapesAddNothing) {
    std::vector<PrimitivePart> parts;
    EXPECT_FALSE(shape_parts("teapot", {1, 1, 1}, LimbPose{}, parts));
    EXPECT_TRUE(parts.empty());
    for (const char* shape : {"box", "sphere", "capsule", "cylinder", "plane", "ramp"}) {
        // The vector is not cleared between shapes, so parts pile up here and only the return
        // value is checked.
        EXPECT_TRUE(shape_parts(shape, {1, 2, 3}, LimbPose{}, parts)) << shape;
        EXPECT_NEAR(shape_centre(shape, {1, 2, 3}).y, 0.0f, 1e-6) << shape;
    }
}

}  // namespace

// Every mesh at both details fits the unit box, has unit normals, and winds
// each triangle outward (its face normal agrees with its vertices' normals);
// the low detail of a round mesh has well under half the triangles.
TEST(PrimitiveMeshes, BothDetailsAreWholeOutwardMeshesAndLowIsCheaper) {
    for (int i = 0; i < static_cast<int>(PrimitiveMesh::Count); ++i) {
        const auto mesh = static_cast<PrimitiveMesh>(i);
        // Index 0 holds the full detail's count and index 1 the low detail's, for the comparison
        // after the inner loop.
        std::size_t triangles[2] = {0, 0};
        for (MeshDetail detail : {MeshDetail::Full, MeshDetail::Low}) {
            SCOPED_TRACE(testing::Message() << "mesh " << i << (detail == MeshDetail::Low ? " low" : " full"));
            const MeshData m = build_primitive_mesh(mesh, detail);
            ASSERT_FALSE(m.indices.empty());
            ASSERT_EQ(m.indices.size() % 3, 0u);
            // A vertex is six floats, position then normal: vertex 2 has its position at floats 12
            // to 14 and its normal at 15 to 17.
            auto pos = [&](std::uint32_t v) { return Vec3{m.vertices[v * 6], m.vertices[v * 6 + 1], m.vertices[v * 6 + 2]}; };
            auto nrm = [&](std::uint32_t v) { return Vec3{m.vertices[v * 6 + 3], m.vertices[v * 6 + 4], m.vertices[v * 6 + 5]}; };
            for (std::size_t v = 0; v < m.vertex_count(); ++v) {
                const Vec3 p = pos(static_cast<std::uint32_t>(v));
                EXPECT_LE(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), 0.5f + 1e-5f);
                EXPECT_NEAR(length(nrm(static_cast<std::uint32_t>(v))), 1.0f, 1e-4f);
            }
            for (std::size_t t = 0; t < m.indices.size(); t += 3) {
                const std::uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
                // The cross product of two edges points to the side from which the corners run
                // counter-clockwise. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1). A triangle
                // with no area gives zero and fails the strict comparison below.
                const Vec3 face = cross(pos(b) - pos(a), pos(c) - pos(a));
                EXPECT_GT(dot(face, nrm(a) + nrm(b) + nrm(c)), 0.0f) << "triangle " << t / 3;
            }
            triangles[detail == MeshDetail::Low ? 1 : 0] = m.indices.size() / 3;
        }
        // Only these two meshes have to get cheaper: with 100 triangles at full detail, low may
        // have at most 49. The others must keep the same count.
        if (mesh == PrimitiveMesh::Sphere || mesh == PrimitiveMesh::Cylinder)
            EXPECT_LT(triangles[1] * 2, triangles[0]);
        else
            EXPECT_EQ(triangles[1], triangles[0]);
    }
}
