/*
 * Generates unit-sized meshes and, separately, lists the tinted and placed parts that make up a
 * named shape, a character or a ragdoll piece. build_primitive_mesh fills a MeshData through
 * MeshBuilder, and the results fit in a cube from -0.5 to 0.5. The parts functions never touch
 * vertices: they append a mesh id, a local matrix and a tint to the caller's vector, and the scale
 * in that matrix gives the unit mesh its real size. Matrix products apply right to left, so the
 * scaling stands last in each one. shape_parts picks the parts by name and hands the pose on for
 * humanoids.
 */
#include "platform/render/render_primitives.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Appends to one MeshData, six floats per vertex: position, then normal. Callers may list corners
// in either direction, because triangle() settles the winding. The builder holds a reference, so
// the MeshData must outlive it.
class MeshBuilder {
public:
    explicit MeshBuilder(MeshData& m) : m_(m) {}

    // Returns the index of the new vertex for use in triangle(). Equal positions are not merged,
    // which lets two faces meet at an edge with different normals.
    std::uint32_t vertex(const Vec3& p, const Vec3& n) {
        m_.vertices.insert(m_.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        return static_cast<std::uint32_t>(m_.vertex_count() - 1);
    }
    // A triangle wound so that its geometric normal agrees with `outward`.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vec3& outward) {
        const Vec3 pa = pos(a), pb = pos(b), pc = pos(c);
        // Swapping two corners reverses the winding. A triangle with no area gives a dot product
        // of 0 and is kept as listed.
        if (dot(cross(pb - pa, pc - pa), outward) < 0) std::swap(b, c);
        m_.indices.insert(m_.indices.end(), {a, b, c});
    }
    // Meant for curved surfaces: the three vertex normals add up to a rough outward direction. The
    // sum needs no normalising, since just its sign against the triangle's own normal matters.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        triangle(a, b, c, nrm(a) + nrm(b) + nrm(c));
    }
    // A flat quad from four corners in order around it.
    void quad(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& n) {
        // The four vertices share one normal, so the face shades flat. Both triangles use the
        // diagonal from p0 to p2, which covers the quad properly when the corners follow its
        // outline.
        const auto a = vertex(p0, n), b = vertex(p1, n), c = vertex(p2, n), d = vertex(p3, n);
        triangle(a, b, c, n);
        triangle(a, c, d, n);
    }
    void flat_triangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& n) {
        // C++ leaves the order of these three vertex() calls open, so the index numbers may differ
        // between builds. The winding does not depend on it, because triangle() checks the
        // positions.
        triangle(vertex(p0, n), vertex(p1, n), vertex(p2, n), n);
    }

private:
    Vec3 pos(std::uint32_t i) const { return {m_.vertices[i * 6], m_.vertices[i * 6 + 1], m_.vertices[i * 6 + 2]}; }
    Vec3 nrm(std::uint32_t i) const {
        return {m_.vertices[i * 6 + 3], m_.vertices[i * 6 + 4], m_.vertices[i * 6 + 5]};
    }
    MeshData& m_;
};

void build_box(MeshBuilder& b) {
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each axis yields two opposite faces, spanned by the next two axes in turn. For a = 1 the
    // normal is along y, u along z and v along x. Six faces of four vertices make 24, so the edges
    // stay hard.
    for (int a = 0; a < 3; ++a) {
        for (float sgn : {1.0f, -1.0f}) {
            const Vec3 n = axes[a] * sgn;
            const Vec3 u = axes[(a + 1) % 3] * 0.5f;
            const Vec3 v = axes[(a + 2) % 3] * 0.5f;
            const Vec3 c = n * 0.5f;
            b.quad(c - u - v, c + u - v, c + u + v, c - u + v, n);
        }
    }
}

// Lays a grid of vertices from the pole at +Y (th = 0) down to the one at -Y, then joins
// neighbouring rows. With 7 stacks and 10 slices that is 8 * 11 = 88 vertices and 120 triangles.
void build_sphere(MeshBuilder& b, int stacks, int slices) {
    std::vector<std::uint32_t> idx;
    for (int i = 0; i <= stacks; ++i) {
        const float th = kPi * static_cast<float>(i) / stacks;
        // The loop runs one step past the last slice, so the first column is repeated at the full
        // turn. The index arithmetic below can then use j + 1 without wrapping round.
        for (int j = 0; j <= slices; ++j) {
            const float ph = 2 * kPi * static_cast<float>(j) / slices;
            const Vec3 n{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
            idx.push_back(b.vertex(n * 0.5f, n));
        }
    }
    const int row = slices + 1;
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const auto a = idx[i * row + j], c = idx[(i + 1) * row + j];
            const auto bb = idx[i * row + j + 1], d = idx[(i + 1) * row + j + 1];
            // In the first row a and bb both lie on the pole, and in the last row c and d do. The
            // triangles that would collapse to a line there are left out.
            if (i != 0) b.triangle(a, c, bb);
            if (i != stacks - 1) b.triangle(bb, c, d);
        }
}

// Each slice adds its own vertices: four for the side with radial normals, and three for each cap
// with a vertical normal. Keeping them apart makes the side look round while the rims stay sharp.
// Ten slices give 100 vertices and 40 triangles.
void build_cylinder(MeshBuilder& b, int slices) {
    for (int j = 0; j < slices; ++j) {
        const float p0 = 2 * kPi * static_cast<float>(j) / slices;
        const float p1 = 2 * kPi * static_cast<float>(j + 1) / slices;
        const Vec3 n0{std::cos(p0), 0, std::sin(p0)}, n1{std::cos(p1), 0, std::sin(p1)};
        const auto a = b.vertex(n0 * 0.5f + Vec3{0, -0.5f, 0}, n0);
        const auto c = b.vertex(n1 * 0.5f + Vec3{0, -0.5f, 0}, n1);
        const auto d = b.vertex(n1 * 0.5f + Vec3{0, 0.5f, 0}, n1);
        const auto e = b.vertex(n0 * 0.5f + Vec3{0, 0.5f, 0}, n0);
        b.triangle(a, c, d);
        b.triangle(a, d, e);
        for (float y : {0.5f, -0.5f}) {
            const Vec3 n{0, y * 2, 0};
            b.flat_triangle(Vec3{0, y, 0}, n0 * 0.5f + Vec3{0, y, 0}, n1 * 0.5f + Vec3{0, y, 0}, n);
        }
    }
}

void build_ramp(MeshBuilder& b) {
    const float h = 0.5f;
    // bottom, back, slope
    b.quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
    b.quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
    // The slope climbs from the bottom edge at -Z to the top edge at +Z, so its normal leans
    // towards -Z.
    b.quad({-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h}, normalized(Vec3{0, 1, -1}));
    b.flat_triangle({h, -h, -h}, {h, -h, h}, {h, h, h}, {1, 0, 0});
    b.flat_triangle({-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-1, 0, 0});
}

Mat4 rot_x(float deg) { return Mat4::rotation(Quat::axis_angle({1, 0, 0}, deg)); }
Mat4 rot_z(float deg) { return Mat4::rotation(Quat::axis_angle({0, 0, 1}, deg)); }

void add(std::vector<PrimitivePart>& out, PrimitiveMesh mesh, const Mat4& m, const Vec3& tint, bool fixed = false) {
    PrimitivePart p;
    p.mesh = mesh;
    p.local = m;
    p.tint = tint;
    p.fixed_color = fixed;
    out.push_back(p);
}

// A rounded segment hanging from `joint` along its -Y axis.
void hanging_segment(std::vector<PrimitivePart>& out, const Mat4& joint, float length, float diameter,
                     const Vec3& tint, bool round_top = true) {
    // The unit cylinder is centred on its origin, so it moves down by half its length to put its
    // top end at the joint.
    add(out, PrimitiveMesh::Cylinder,
        joint * Mat4::translation({0, -length * 0.5f, 0}) * Mat4::scaling({diameter, length, diameter}), tint);
    // This ball closes the lower end and also serves as the joint for a following segment, which
    // can then pass round_top = false.
    add(out, PrimitiveMesh::Sphere,
        joint * Mat4::translation({0, -length, 0}) * Mat4::scaling({diameter, diameter, diameter}), tint);
    // The call appends three parts with the top ball and two without. Callers that recolour the
    // newest parts count on these numbers.
    if (round_top) add(out, PrimitiveMesh::Sphere, joint * Mat4::scaling({diameter, diameter, diameter}), tint);
}

}  // namespace

// Detail changes the sphere and the cylinder; the flat-sided meshes come out the same at either
// level. Count yields an empty mesh.
MeshData build_primitive_mesh(PrimitiveMesh mesh, MeshDetail detail) {
    MeshData m;
    MeshBuilder b(m);
    const bool low = detail == MeshDetail::Low;
    switch (mesh) {
        case PrimitiveMesh::Box: build_box(b); break;
        case PrimitiveMesh::Sphere: build_sphere(b, low ? 7 : 14, low ? 10 : 22); break;
        case PrimitiveMesh::Cylinder: build_cylinder(b, low ? 10 : 22); break;
        case PrimitiveMesh::Plane:
            b.quad({-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0});
            break;
        case PrimitiveMesh::Ramp: build_ramp(b); break;
        case PrimitiveMesh::Count: break;
    }
    return m;
}

// Appends 28 parts: six for each leg, six for the trunk and head, and five for each arm. Child
// joints multiply onto their parent's matrix, so a hip swing carries the knee and shoe along. With
// H = 1 and a neutral pose the hips are at 0.47, the knees at 0.23 and the ankles at 0.01.
void humanoid_parts(const Vec3& size, const LimbPose& pose, std::vector<PrimitivePart>& out) {
    const float H = size.y, W = size.x, D = size.z;
    const Vec3 skin{1.0f, 0.80f, 0.64f};
    const Vec3 shirt{1, 1, 1}, sleeves{0.88f, 0.88f, 0.88f}, trousers{0.45f, 0.45f, 0.5f};
    // Built around the hips, then lifted so the feet touch y = 0: a
    // character's origin is at its feet (the player's character, ragdolls
    // and navigation agents with no base offset all stand on their origin).
    const Mat4 root = Mat4::translation({0, (0.5f + pose.bob) * H, 0});

    // Legs hang from the hips.
    const float hip_y = -0.03f * H, upper_leg = 0.24f * H, lower_leg = 0.22f * H;
    // Depth limits the thickness so that a thin body does not get legs deeper than itself. With W
    // = 1 and D = 0.3 the leg is min(0.22, 0.18) = 0.18 wide.
    const float leg_d = std::min(0.22f * W, 0.6f * D), hip_x = 0.15f * W;
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -hip_x : hip_x;
        const float swing = side == 0 ? pose.left_leg_swing : pose.right_leg_swing;
        const float knee = side == 0 ? pose.left_knee : pose.right_knee;
        const Mat4 hip = root * Mat4::translation({x, hip_y, 0}) * rot_x(-swing);
        hanging_segment(out, hip, upper_leg, leg_d, trousers);
        // The knee turns with the opposite sign to the hip swing, so positive values bend the shin
        // back against a raised thigh.
        const Mat4 k = hip * Mat4::translation({0, -upper_leg, 0}) * rot_x(knee);
        hanging_segment(out, k, lower_leg, leg_d * 0.92f, trousers, false);
        // shoe
        add(out, PrimitiveMesh::Box,
            k * Mat4::translation({0, -lower_leg - 0.01f * H, 0.03f * H}) *
                Mat4::scaling({leg_d * 1.05f, 0.04f * H, leg_d * 1.7f}),
            {0.15f, 0.15f, 0.18f}, true);
    }

    // Everything above the hips leans together.
    const Mat4 upper = root * Mat4::translation({0, hip_y, 0}) * rot_x(pose.lean);
    const float torso_h = 0.33f * H;
    add(out, PrimitiveMesh::Box,
        upper * Mat4::translation({0, torso_h * 0.5f + 0.01f * H, 0}) * Mat4::scaling({0.62f * W, torso_h, 0.8f * D}),
        shirt);
    add(out, PrimitiveMesh::Sphere,
        upper * Mat4::translation({0, 0.02f * H, 0}) * Mat4::scaling({0.6f * W, 0.12f * H, 0.78f * D}), trousers);
    // neck and head
    const float neck_y = torso_h + 0.01f * H;
    add(out, PrimitiveMesh::Cylinder,
        upper * Mat4::translation({0, neck_y + 0.02f * H, 0}) * Mat4::scaling({0.12f * W, 0.05f * H, 0.12f * W}),
        skin, true);
    const float head_d = 0.18f * H, head_y = neck_y + 0.025f * H + head_d * 0.5f;
    // The head frame is kept unscaled so that the eyes can be placed and sized from it without
    // inheriting the head's uneven scale.
    const Mat4 head = upper * Mat4::translation({0, head_y, 0});
    add(out, PrimitiveMesh::Sphere, head * Mat4::scaling({head_d * 0.9f, head_d, head_d * 0.95f}), skin, true);
    // The eyes sit at +Z, which makes that the direction the figure faces.
    for (float ex : {-0.2f, 0.2f}) {
        add(out, PrimitiveMesh::Sphere,
            head * Mat4::translation({ex * head_d, 0.08f * head_d, 0.44f * head_d}) *
                Mat4::scaling({0.14f * head_d, 0.18f * head_d, 0.1f * head_d}),
            {0.05f, 0.05f, 0.07f}, true);
    }

    // Arms hang from the shoulders.
    const float shoulder_y = torso_h - 0.03f * H, upper_arm = 0.16f * H, lower_arm = 0.15f * H;
    // The torso is 0.62 W wide, so 0.31 W plus half an arm puts the inside of the arm against its
    // side.
    const float arm_d = std::min(0.16f * W, 0.5f * D), shoulder_x = 0.31f * W + arm_d * 0.5f;
    for (int side = 0; side < 2; ++side) {
        const float sx = side == 0 ? -1.0f : 1.0f;
        const float swing = side == 0 ? pose.left_arm_swing : pose.right_arm_swing;
        const float raise = side == 0 ? pose.left_arm_raise : pose.right_arm_raise;
        const float elbow = side == 0 ? pose.left_elbow : pose.right_elbow;
        // The raise applies first and the swing then turns the raised arm. Multiplying by sx
        // mirrors the raise, so equal values give a symmetric pose.
        const Mat4 sh = upper * Mat4::translation({sx * shoulder_x, shoulder_y, 0}) * rot_x(-swing) * rot_z(sx * raise);
        hanging_segment(out, sh, upper_arm, arm_d, sleeves);
        const Mat4 el = sh * Mat4::translation({0, -upper_arm, 0}) * rot_x(-elbow);
        hanging_segment(out, el, lower_arm, arm_d * 0.9f, skin, false);
        // The forearm was added without a top ball, so the last two parts are exactly its cylinder
        // and its hand.
        out.back().fixed_color = true;
        out[out.size() - 2].fixed_color = true;
    }
}

void limb_parts(float diameter, float length, std::vector<PrimitivePart>& out) {
    // The length includes both round ends. Diameter 0.2 and length 1 leave a body of 0.8, with
    // ball centres at 0.4 and -0.4. A length shorter than the diameter collapses to a ball instead
    // of turning negative.
    const float body = std::max(0.0f, length - diameter);
    const Mat4 top = Mat4::translation({0, body * 0.5f, 0});
    hanging_segment(out, top, body, diameter, {1, 1, 1});
}

// Pieces are centred on their own origin, unlike the standing humanoid, and size is that of the
// single piece.
void ragdoll_piece_parts(RagdollPiece piece, const Vec3& size, std::vector<PrimitivePart>& out) {
    const Vec3 skin{1.0f, 0.80f, 0.64f};
    const Vec3 shirt{1, 1, 1}, sleeves{0.88f, 0.88f, 0.88f}, trousers{0.45f, 0.45f, 0.5f};
    auto limb = [&](const Vec3& tint, bool fixed) {
        const float d = size.x, body = std::max(0.0f, size.y - d);
        hanging_segment(out, Mat4::translation({0, body * 0.5f, 0}), body, d, tint);
        // hanging_segment has just added three parts here, top ball included. The iterators are
        // taken after those insertions, which could have moved the storage.
        if (fixed)
            for (auto it = out.end() - 3; it != out.end(); ++it) it->fixed_color = true;
    };
    switch (piece) {
        case RagdollPiece::Pelvis: add(out, PrimitiveMesh::Box, Mat4::scaling(size), trousers); break;
        case RagdollPiece::Torso: add(out, PrimitiveMesh::Box, Mat4::scaling(size), shirt); break;
        case RagdollPiece::Head: {
            const float d = size.x;
            add(out, PrimitiveMesh::Sphere, Mat4::scaling({d * 0.9f, d, d * 0.95f}), skin, true);
            for (float ex : {-0.2f, 0.2f}) {
                add(out, PrimitiveMesh::Sphere,
                    Mat4::translation({ex * d, 0.08f * d, 0.44f * d}) * Mat4::scaling({0.14f * d, 0.18f * d, 0.1f * d}),
                    {0.05f, 0.05f, 0.07f}, true);
            }
            break;
        }
        case RagdollPiece::UpperArm: limb(sleeves, false); break;
        case RagdollPiece::LowerArm: limb(skin, true); break;
        case RagdollPiece::UpperLeg:
        case RagdollPiece::LowerLeg: limb(trousers, false); break;
    }
}

// Appends to out without clearing it. An unknown name returns false and leaves out unchanged.
bool shape_parts(std::string_view shape, const Vec3& size, const LimbPose& pose, std::vector<PrimitivePart>& out) {
    const Vec3 one{1, 1, 1};
    if (shape == "box") {
        add(out, PrimitiveMesh::Box, Mat4::scaling(size), one);
    } else if (shape == "sphere") {
        add(out, PrimitiveMesh::Sphere, Mat4::scaling(size), one);
    } else if (shape == "cylinder") {
        add(out, PrimitiveMesh::Cylinder, Mat4::scaling(size), one);
    } else if (shape == "plane") {
        // The plane has no thickness, so size.y is ignored and the factor stays 1; a zero there
        // would make the matrix impossible to invert.
        add(out, PrimitiveMesh::Plane, Mat4::scaling({size.x, 1, size.z}), one);
    } else if (shape == "ramp") {
        add(out, PrimitiveMesh::Ramp, Mat4::scaling(size), one);
    } else if (shape == "capsule") {
        const float d = size.x;
        // A capsule is at least as tall as it is wide. Size x = 1 and y = 3 gives a body of 2 with
        // balls at 1 and -1, reaching 1.5 each way.
        const float h = std::max(size.y, d);
        const float body = h - d;
        add(out, PrimitiveMesh::Cylinder, Mat4::scaling({d, body, d}), one);
        add(out, PrimitiveMesh::Sphere, Mat4::translation({0, body * 0.5f, 0}) * Mat4::scaling({d, d, d}), one);
        add(out, PrimitiveMesh::Sphere, Mat4::translation({0, -body * 0.5f, 0}) * Mat4::scaling({d, d, d}), one);
    } else if (shape == "humanoid") {
        humanoid_parts(size, pose, out);
    } else {
        return false;
    }
    return true;
}

// A humanoid has its origin at the feet, so its middle is half its height up; the other shapes are
// built around their origin.
Vec3 shape_centre(std::string_view shape, const Vec3& size) {
    return shape == "humanoid" ? Vec3{0, size.y * 0.5f, 0} : Vec3{};
}

float shape_bounding_radius(std::string_view shape, const Vec3& size) {
    const float r = 0.5f * length(size);
    // Swinging limbs can leave the size box, hence the extra 30 percent on the half diagonal.
    if (shape == "humanoid") return 0.5f * std::max(size.y, length(size)) * 1.3f;
    if (shape == "capsule") return 0.5f * std::max(size.x, size.y) * 1.01f;
    if (shape == "plane") return 0.5f * std::sqrt(size.x * size.x + size.z * size.z);
    return r;
}

}  // namespace platform
