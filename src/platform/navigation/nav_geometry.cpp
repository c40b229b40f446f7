/*
 * Gathers the ground under one object as a single world-space triangle list and hashes it into a
 * bake key. The walk goes down from the root, passes over destroyed branches and whatever stands
 * on a rigid body, and takes enabled, non-trigger box and mesh colliders. Each shape is first
 * built in local axes with indices from 0, then transformed and appended while the bounds grow.
 * The key covers the arrays in walk order, so the same shapes visited in another order give
 * another key.
 */
#include <algorithm>

#include "nav_bake.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/navigation/nav_surface.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/services/debug_log.h"

namespace platform {
namespace navigation {

namespace {

// Appends one mesh and shifts its indices past the vertices already stored. With one box (8
// vertices) in g, base is 8 and the next mesh's index 4 is stored as 12. Vertices that no triangle
// uses still widen the bounds.
void add_triangles(NavGeometry& g, const std::vector<Vec3>& world, const std::vector<int>& tris) {
    const int base = static_cast<int>(g.vertices.size() / 3);
    for (const Vec3& v : world) {
        g.vertices.insert(g.vertices.end(), {v.x, v.y, v.z});
        // Three floats means this is the first vertex of the whole geometry, so it starts the
        // bounds; otherwise their initial values would leak into the minimum and maximum.
        if (g.vertices.size() == 3) {
            g.bmin = g.bmax = v;
        } else {
            g.bmin = {std::min(g.bmin.x, v.x), std::min(g.bmin.y, v.y), std::min(g.bmin.z, v.z)};
            g.bmax = {std::max(g.bmax.x, v.x), std::max(g.bmax.y, v.y), std::max(g.bmax.z, v.z)};
        }
    }
    for (int i : tris) g.triangles.push_back(base + i);
}

// A box of `size` around `center`, in the object's own axes.
void box_mesh(const Vec3& center, const Vec3& size, std::vector<Vec3>& v, std::vector<int>& t) {
    const Vec3 h = size * 0.5f;
    // Bits 0, 1 and 2 of i choose the +X, +Y and +Z side: corner 5 (binary 101) is +X, -Y, +Z. The
    // index table below relies on this numbering and on v being empty on entry.
    for (int i = 0; i < 8; ++i)
        v.push_back(center + Vec3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
    // Faces -X, +X, -Y, +Y, -Z, +Z as two triangles each.
    t = {0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4,
         2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6};
}

// The built-in mesh shapes, unit sized and scaled by `size`: "box", "ramp" (a
// wedge rising from its -Z edge at the bottom to its +Z edge at the top),
// "cylinder", "capsule" and "sphere" (upright; the round ones block like a
// cylinder of their size).
bool builtin_mesh(const std::string& shape, const Vec3& size, std::vector<Vec3>& v, std::vector<int>& t) {
    const Vec3 h = size * 0.5f;
    if (shape == "box") {
        box_mesh({}, size, v, t);
        return true;
    }
    if (shape == "ramp") {
        v = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {h.x, -h.y, h.z},
             {-h.x, h.y, h.z},   {h.x, h.y, h.z}};
        t = {0, 2, 3, 0, 3, 1,   // bottom
             0, 1, 5, 0, 5, 4,   // slope
             2, 4, 5, 2, 5, 3,   // back wall
             0, 4, 2, 1, 3, 5};  // sides
        return true;
    }
    if (shape == "cylinder" || shape == "capsule" || shape == "sphere") {
        // Sides of the polygon that stands in for the circle. Its corners lie on an ellipse when
        // size.x and size.z differ.
        constexpr int kSides = 16;
        for (int i = 0; i < kSides; ++i) {
            const float a = 2.0f * 3.14159265f * static_cast<float>(i) / kSides;
            const float x = std::cos(a) * h.x, z = std::sin(a) * h.z;
            v.push_back({x, -h.y, z});
            v.push_back({x, h.y, z});
        }
        v.push_back({0, -h.y, 0});
        v.push_back({0, h.y, 0});
        // The ring takes indices 0 to 31, a bottom and top vertex per side, so the two cap centres
        // land at 32 and 33.
        const int bottom = 2 * kSides, top = bottom + 1;
        for (int i = 0; i < kSides; ++i) {
            // Even indices are bottom vertices and odd ones top. The modulo closes the ring: side
            // 15 joins vertices 30 and 31 to 0 and 1. Each side adds two wall triangles and one
            // for each cap.
            const int a0 = 2 * i, a1 = a0 + 1, b0 = 2 * ((i + 1) % kSides), b1 = b0 + 1;
            t.insert(t.end(), {a0, b0, b1, a0, b1, a1, bottom, b0, a0, top, a1, b1});
        }
        return true;
    }
    return false;
}

// Looks for a RigidBody on the object and its ancestors up to and including root. Bodies above
// root are not considered, and a kinematic body counts like any other.
bool on_rigid_body(const SceneObject& o, const SceneObject& root) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        if (p->get<RigidBody>()) return true;
        if (p == &root) break;
    }
    return false;
}

void collect(const SceneObject& o, const SceneObject& root, NavGeometry& g, DebugLog* log) {
    if (o.destroyed()) return;
    const bool dynamic = on_rigid_body(o, root);
    for (const auto& c : o.components()) {
        if (dynamic) break;
        auto* col = dynamic_cast<const Collider*>(c.get());
        if (!col || !col->enabled() || col->is_trigger) continue;
        // Fresh for each collider, because the mesh builders number their vertices from 0.
        std::vector<Vec3> local;
        std::vector<int> tris;
        if (auto* box = dynamic_cast<const BoxCollider*>(col)) {
            box_mesh(box->center, box->size, local, tris);
        } else if (auto* mesh = dynamic_cast<const MeshCollider*>(col)) {
            if (!mesh->vertices.empty()) {
                local = mesh->vertices;
                for (std::uint32_t i : mesh->indices) tris.push_back(static_cast<int>(i));
                // Checked before anything reaches g, so a rejected mesh leaves no partial data
                // behind and later code can index the vertices without a range check.
                const bool bad_index = std::any_of(mesh->indices.begin(), mesh->indices.end(),
                                                   [&](std::uint32_t i) { return i >= local.size(); });
                if (tris.size() % 3 != 0 || bad_index) {
                    if (log)
                        log->write("NavSurface: MeshCollider on '" + o.path() +
                                   "': indices must come in threes and name existing vertices; left out");
                    continue;
                }
            } else if (!builtin_mesh(mesh->shape, mesh->size, local, tris)) {
                if (log)
                    log->write("NavSurface: MeshCollider on '" + o.path() + "': unknown shape '" + mesh->shape +
                               "'; left out");
                continue;
            }
            // Only for meshes: box_mesh has already applied the centre. It must come before the
            // transform below, since the centre is in the object's own axes.
            for (Vec3& v : local) v += mesh->center;
        } else {
            continue;  // spheres and capsules are bodies, not ground
        }
        for (Vec3& v : local) v = o.transform_point(v);
        add_triangles(g, local, tris);
    }
    for (const SceneObject* child : o.children()) collect(*child, root, g, log);
}

}  // namespace

NavGeometry collect_nav_geometry(const SceneObject& root) {
    NavGeometry g;
    collect(root, root, g, root.scene().services().log);
    return g;
}

// Everything a bake depends on, in a fixed order, for the cache key.
std::uint64_t bake_key_of(const NavGeometry& g, const NavSurface& s) {
    Hasher h;
    h.value(NavBakeCache::kFormat);
    // A new setting that influences the bake must join this list, or changing it would keep the
    // old key and the old mesh.
    for (float f : {s.cell_size, s.cell_height, s.agent_height, s.agent_radius, s.max_climb, s.max_slope})
        h.value(f);
    // Each count goes in ahead of its array, so the hash also fixes where vertices end and
    // triangles begin.
    h.value(g.vertices.size());
    h.bytes(g.vertices.data(), g.vertices.size() * sizeof(float));
    h.value(g.triangles.size());
    h.bytes(g.triangles.data(), g.triangles.size() * sizeof(int));
    return h.h;
}


}  // namespace navigation
}  // namespace platform
