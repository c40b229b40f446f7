/*
 * Gathers the fixed Box and Mesh colliders below an object into world-space triangles, turns them
 * into a one-tile Detour mesh and answers nearest-point and path queries on it. bake_now drives
 * this: the geometry is hashed into a key, a cached tile for that key is tried, and failing that
 * Recast's stages run and the result is written back. NavBakeCache checks a file from its header
 * down to single polygon edges before Detour gets it. The mesh and its query live in baked_, which
 * is filled only once both are ready; until then the queries find nothing.
 */
#include "platform/navigation/nav_surface.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/physics/collider.h"
#include "platform/services/debug_log.h"
#include "platform/navigation/navigation_system.h"
#include "platform/physics/rigid_body.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace platform {

namespace {

// Put on walkable polygons by bake_tile. Detour's default filter passes over a polygon whose flags
// are 0, so the value must have a bit set.
constexpr unsigned short kWalkFlag = 1;
// Size of the query's node pool. A search that uses it up ends early with the best partial path,
// so larger courses may need more.
constexpr int kQueryNodes = 4096;

// FNV-1a, 64 bits.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    // Hashes the raw bytes of v, so the result depends on the type's width and the machine's byte
    // order. Pass types without padding; padding bytes have no fixed value.
    template <class T>
    void value(const T& v) { bytes(&v, sizeof v); }
};

// Letters, digits and '-' stay, other bytes become '_': "Course 1/a" gives "Course_1_a". Different
// names can give one stem. The cast matters because isalnum is undefined for negative char values.
std::string file_stem(const std::string& name) {
    std::string s;
    for (char c : name) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    return s.empty() ? std::string("surface") : s;
}

// Fills from the right, four bits at a time, keeping leading zeros: 255 gives "00000000000000ff".
// write_cache relies on the fixed 16 digits to recognise bake files.
std::string hex(std::uint64_t v) {
    static const char* d = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = d[v & 15];
    return s;
}

// The triangles a bake starts from, in world space.
struct NavGeometry {
    std::vector<float> vertices;  // x, y, z per vertex
    std::vector<int> triangles;   // three vertex indices each
    Vec3 bmin{}, bmax{};
};

void add_triangles(NavGeometry& g, const std::vector<Vec3>& world, const std::vector<int>& tris) {
    // Taken before the new vertices go in, so local indices can be shifted: with 24 floats (8
    // vertices) stored, local index 3 becomes 11.
    const int base = static_cast<int>(g.vertices.size() / 3);
    for (const Vec3& v : world) {
        g.vertices.insert(g.vertices.end(), {v.x, v.y, v.z});
        // Three floats mean this was the first vertex of the whole geometry. The bounds start from
        // it, as starting from zero would pull the world origin into them.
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
    // Bits 0, 1 and 2 of a corner's number choose the + side in x, y and z: corner 5 (binary 101)
    // is at +x, -y, +z. The face table below depends on this numbering.
    const Vec3 h = size * 0.5f;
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
    // An unknown shape returns false with v and t untouched; collect then logs it and leaves that
    // collider out.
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
        // Each side adds a bottom vertex at 2i and a top one at 2i + 1, so the two cap centres
        // land at 32 and 33. The last side (i = 15) joins vertices 30 and 31 back to 0 and 1
        // through the modulo.
        constexpr int kSides = 16;
        for (int i = 0; i < kSides; ++i) {
            const float a = 2.0f * 3.14159265f * static_cast<float>(i) / kSides;
            const float x = std::cos(a) * h.x, z = std::sin(a) * h.z;
            v.push_back({x, -h.y, z});
            v.push_back({x, h.y, z});
        }
        v.push_back({0, -h.y, 0});
        v.push_back({0, h.y, 0});
        const int bottom = 2 * kSides, top = bottom + 1;
        for (int i = 0; i < kSides; ++i) {
            const int a0 = 2 * i, a1 = a0 + 1, b0 = 2 * ((i + 1) % kSides), b1 = b0 + 1;
            t.insert(t.end(), {a0, b0, b1, a0, b1, a1, bottom, b0, a0, top, a1, b1});
        }
        return true;
    }
    return false;
}

// Looks from o up to root, both included. A body above root does not count, so a surface placed
// below one still sees its own colliders as ground.
bool on_rigid_body(const SceneObject& o, const SceneObject& root) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        if (p->get<RigidBody>()) return true;
        if (p == &root) break;
    }
    return false;
}

void collect(const SceneObject& o, const SceneObject& root, NavGeometry& g, DebugLog* log) {
    // Returns before the children are visited, so the whole subtree of a destroyed object is left
    // out.
    if (o.destroyed()) return;
    const bool dynamic = on_rigid_body(o, root);
    for (const auto& c : o.components()) {
        // Only this object's colliders are passed over here. The recursion still goes on, but each
        // child finds the same body among its parents and is left out too.
        if (dynamic) break;
        auto* col = dynamic_cast<const Collider*>(c.get());
        if (!col || !col->enabled() || col->is_trigger) continue;
        std::vector<Vec3> local;
        std::vector<int> tris;
        if (auto* box = dynamic_cast<const BoxCollider*>(col)) {
            box_mesh(box->center, box->size, local, tris);
        } else if (auto* mesh = dynamic_cast<const MeshCollider*>(col)) {
            // A mesh collider with vertices of its own uses them; shape and size count only when
            // it has none.
            if (!mesh->vertices.empty()) {
                local = mesh->vertices;
                for (std::uint32_t i : mesh->indices) tris.push_back(static_cast<int>(i));
                // add_triangles and bake_tile use indices unchecked, so one past the end would
                // read outside the vertex array. The test runs on the unsigned originals, which
                // also catches values too big for int.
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
            // box_mesh has already added a box's centre, so only mesh colliders are shifted here.
            // This must come before transform_point, because the centre is in the object's own
            // axes.
            for (Vec3& v : local) v += mesh->center;
        } else {
            continue;  // spheres and capsules are bodies, not ground
        }
        for (Vec3& v : local) v = o.transform_point(v);
        add_triangles(g, local, tris);
    }
    for (const SceneObject* child : o.children()) collect(*child, root, g, log);
}

// The root is passed twice: as the object to start from and as the place where the search for a
// rigid body stops.
NavGeometry collect_nav_geometry(const SceneObject& root) {
    NavGeometry g;
    collect(root, root, g, root.scene().services().log);
    return g;
}

void log_line(const Component& c, const std::string& line) {
    if (auto* log = c.services().log) log->write(line);
}

}  // namespace

// Owns the mesh and the query. The query is freed first because it points into the mesh; both free
// functions accept null, so a half-filled Baked can be dropped. The tile data goes with the mesh,
// which was given it with DT_TILE_FREE_DATA.
struct NavSurface::Baked {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    ~Baked() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

// Constructor and destructor are defined here because the unique_ptr needs the full Baked type to
// delete it.
NavSurface::NavSurface() = default;
NavSurface::~NavSurface() = default;

bool NavSurface::baked() const { return baked_ && baked_->mesh; }
dtNavMesh* NavSurface::navmesh() const { return baked_ ? baked_->mesh : nullptr; }
dtNavMeshQuery* NavSurface::query() const { return baked_ ? baked_->query : nullptr; }

int NavSurface::polygon_count() const {
    if (!baked()) return 0;
    // The pointer to const selects Detour's public getTile; the overload for a non-const mesh is
    // private. Unused tile slots have no header and are skipped.
    const dtNavMesh* m = baked_->mesh;
    int n = 0;
    for (int i = 0; i < m->getMaxTiles(); ++i) {
        const dtMeshTile* t = m->getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

// Runs at creation, not activation, so a surface on a hidden course is baked too.
void NavSurface::on_created() { bake_now(use_cache); }

void NavSurface::on_destroyed() {
    if (auto* nav = scene().system<NavigationSystem>()) nav->remove_surface(*this);
}

// Costs only the collecting and hashing when the key is unchanged and a mesh is there, as bake_now
// then returns early.
void NavSurface::rebake() { bake_now(use_cache); }

namespace {

// Everything a bake depends on, in a fixed order, for the cache key.
std::uint64_t bake_key_of(const NavGeometry& g, const NavSurface& s) {
    // The order is part of the key: swapping two values gives new keys and so makes existing bakes
    // stale. use_cache is left out because it does not alter the mesh. Each array's length goes in
    // before its bytes, which keeps the border between vertices and triangles part of the hash.
    Hasher h;
    h.value(NavBakeCache::kFormat);
    for (float f : {s.cell_size, s.cell_height, s.agent_height, s.agent_radius, s.max_climb, s.max_slope})
        h.value(f);
    h.value(g.vertices.size());
    h.bytes(g.vertices.data(), g.vertices.size() * sizeof(float));
    h.value(g.triangles.size());
    h.bytes(g.triangles.data(), g.triangles.size() * sizeof(int));
    return h.h;
}

// Recast's pipeline for one tile; returns Detour tile data (dtAlloc'ed) or null.
unsigned char* bake_tile(const NavGeometry& g, const NavSurface& s, int& size, std::string& error) {
    size = 0;
    const int nv = static_cast<int>(g.vertices.size() / 3);
    const int nt = static_cast<int>(g.triangles.size() / 3);

    rcConfig cfg{};
    // The lower limits keep the divisions below away from zero or negative cell sizes.
    cfg.cs = std::max(s.cell_size, 0.01f);
    cfg.ch = std::max(s.cell_height, 0.01f);
    cfg.walkableSlopeAngle = clampf(s.max_slope, 0.0f, 89.0f);
    // Metres become whole cells. Height and radius round up and climb rounds down, so rounding
    // errs towards the stricter side: with the default settings 1.8 / 0.1 gives 18 cells of head
    // room, 0.4 / 0.1 gives 4 of climb and 0.4 / 0.2 gives 2 of radius. Recast needs a walkable
    // height of at least 3 cells.
    cfg.walkableHeight = std::max(3, static_cast<int>(std::ceil(s.agent_height / cfg.ch)));
    cfg.walkableClimb = std::max(0, static_cast<int>(std::floor(s.max_climb / cfg.ch)));
    cfg.walkableRadius = std::max(0, static_cast<int>(std::ceil(s.agent_radius / cfg.cs)));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Areas are in cells, so their real size follows cell_size: at 0.2 m a cell is 0.04 m², so
    // isolated regions under 64 cells (2.56 m²) are dropped and those under 400 cells (16 m²) are
    // merged into neighbours where possible.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(g.vertices.data(), nv, cfg.bmin, cfg.bmax);
    cfg.bmax[1] += s.agent_height;  // head room above the highest floor
    // Span tops are rounded up to whole cells; lifting the grid a hair keeps
    // floors a whole number of cells above the lowest point from gaining one.
    cfg.bmin[1] += 0.01f * cfg.ch;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Recast's polygon mesh stores cell coordinates in 16 bits, and this limit stays below that.
    // At a cell size of 0.2 m it allows 12 km a side.
    if (cfg.width <= 0 || cfg.height <= 0 || cfg.width > 60000 || cfg.height > 60000) {
        error = "the geometry is too large for cell_size";
        return nullptr;
    }

    // Walkable: facing up or down within the slope limit. Winding does not
    // matter: on a solid the top face decides what a column's surface is.
    const float min_up = std::cos(cfg.walkableSlopeAngle * 3.14159265f / 180.0f);
    // Triangles start as not walkable. Steep ones keep that mark but are still rasterised, so
    // walls go on blocking the space they fill.
    std::vector<unsigned char> areas(static_cast<std::size_t>(nt), RC_NULL_AREA);
    for (int t = 0; t < nt; ++t) {
        const float* a = &g.vertices[3 * static_cast<std::size_t>(g.triangles[3 * t])];
        const float* b = &g.vertices[3 * static_cast<std::size_t>(g.triangles[3 * t + 1])];
        const float* c = &g.vertices[3 * static_cast<std::size_t>(g.triangles[3 * t + 2])];
        const Vec3 n = cross(Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, Vec3{c[0] - a[0], c[1] - a[1], c[2] - a[2]});
        const float len = length(n);
        // The cross product's length is twice the triangle's area; near-zero ones are skipped
        // before dividing. With a 45 degree limit min_up is about 0.707: a ramp rising 1 m over 2
        // m has 0.894 and passes, one rising 2 m over 1 m has 0.447 and does not.
        if (len > 1e-9f && std::fabs(n.y) / len >= min_up) areas[static_cast<std::size_t>(t)] = RC_WALKABLE_AREA;
    }

    // False turns off Recast's own log and timers, so a failure shows only through the return
    // values.
    rcContext ctx(false);
    // Holds each stage's result and frees them all on every way out of bake_tile, the early error
    // returns included.
    struct Pipeline {
        rcHeightfield* solid = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcContourSet* cset = rcAllocContourSet();
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        ~Pipeline() {
            rcFreeHeightField(solid);
            rcFreeCompactHeightfield(chf);
            rcFreeContourSet(cset);
            rcFreePolyMesh(pmesh);
            rcFreePolyMeshDetail(dmesh);
        }
    } p;

    if (!rcCreateHeightfield(&ctx, *p.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) ||
        !rcRasterizeTriangles(&ctx, g.vertices.data(), nv, g.triangles.data(), areas.data(), nt, *p.solid,
                              cfg.walkableClimb)) {
        error = "rasterising failed";
        return nullptr;
    }
    // These filters depend on their order. The first makes low obstacles within the climb limit
    // walkable, which would undo the ledge filter's work if it ran later; the second removes spans
    // beside a drop, the third those without head room.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *p.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *p.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *p.solid);
    // Each stage reads the one before, and the || chain stops at the first failure. Erosion comes
    // before the regions, so the polygons themselves are already inset by the agent's radius.
    // Building regions needs the distance field, and their border is 0 because a single tile has
    // no neighbours to join.
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *p.solid, *p.chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *p.chf) || !rcBuildDistanceField(&ctx, *p.chf) ||
        !rcBuildRegions(&ctx, *p.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) ||
        !rcBuildContours(&ctx, *p.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *p.cset) ||
        !rcBuildPolyMesh(&ctx, *p.cset, cfg.maxVertsPerPoly, *p.pmesh) ||
        !rcBuildPolyMeshDetail(&ctx, *p.pmesh, *p.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *p.dmesh)) {
        error = "building the mesh failed";
        return nullptr;
    }
    // Recast can succeed with no polygons at all. dtCreateNavMeshData would refuse that too, but
    // the log would then give the wrong reason.
    if (p.pmesh->npolys == 0) {
        error = "no walkable area (floors too small or too steep for the agent)";
        return nullptr;
    }
    // Recast leaves the flags at zero, so without this step the default query filter would find no
    // polygon.
    for (int i = 0; i < p.pmesh->npolys; ++i) p.pmesh->flags[i] = p.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams params{};
    params.verts = p.pmesh->verts;
    params.vertCount = p.pmesh->nverts;
    params.polys = p.pmesh->polys;
    params.polyAreas = p.pmesh->areas;
    params.polyFlags = p.pmesh->flags;
    params.polyCount = p.pmesh->npolys;
    params.nvp = p.pmesh->nvp;
    params.detailMeshes = p.dmesh->meshes;
    params.detailVerts = p.dmesh->verts;
    params.detailVertsCount = p.dmesh->nverts;
    params.detailTris = p.dmesh->tris;
    params.detailTriCount = p.dmesh->ntris;
    // These three are in metres from the settings, unlike the cell counts in cfg. Fields not set
    // here stay zero, among them the tile position and layer, which tile_is_whole expects to be 0.
    params.walkableHeight = s.agent_height;
    params.walkableRadius = s.agent_radius;
    params.walkableClimb = s.max_climb;
    // The mesh's vertices are whole cells counted from its own bmin, so its bounds must go along
    // with cs and ch for Detour to turn them back into metres.
    std::copy(p.pmesh->bmin, p.pmesh->bmin + 3, params.bmin);
    std::copy(p.pmesh->bmax, p.pmesh->bmax + 3, params.bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    // The data is a separate dtAlloc block that outlives p; the caller owns it and must hand it to
    // a mesh or dtFree it.
    if (!dtCreateNavMeshData(&params, &data, &size)) {
        error = "too many vertices or polygons for one mesh";
        return nullptr;
    }
    return data;
}

// Eight bytes without a terminating zero, so it is compared with memcmp and sizeof gives its exact
// length in the file.
constexpr char kMagic[8] = {'R', 'R', 'N', 'A', 'V', 'M', 'S', 'H'};

// Copies instead of casting the pointer, since header fields need not be aligned: the 8-byte key
// sits at offset 12.
template <class T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Appends the bytes with no padding, so the order of the calls in seal is the file's layout, and
// open's offsets must follow it.
template <class T>
void store(std::vector<unsigned char>& out, const T& v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}

// The seal: everything before it in the file and the tile, hashed.
std::uint64_t seal_of(std::uint32_t format, std::uint64_t key, std::uint32_t size, const unsigned char* tile) {
    Hasher h;
    h.bytes(kMagic, sizeof kMagic);
    h.value(format);
    h.value(key);
    h.value(size);
    h.bytes(tile, size);
    return h.h;
}

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// Gives an empty vector for a tile over kMaxTileSize, which write_cache takes as nothing to write.
// Below that limit the size fits 32 bits. The header is 32 bytes, so a tile of 1000 bytes makes a
// file of 1032.
std::vector<unsigned char> NavBakeCache::seal(std::uint64_t key, const unsigned char* tile, std::size_t size,
                                              std::uint32_t format) {
    std::vector<unsigned char> out;
    if (size > kMaxTileSize) return out;
    const auto n = static_cast<std::uint32_t>(size);
    out.reserve(kHeaderSize + size);
    out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
    store(out, format);
    store(out, key);
    store(out, n);
    store(out, seal_of(format, key, n, tile));
    out.insert(out.end(), tile, tile + size);
    return out;
}

bool NavBakeCache::open(const unsigned char* file, std::size_t size, std::uint64_t key,
                        std::vector<unsigned char>& tile, std::string& why) {
    // Cleared first, so the tile stays empty on each failing return. The checks run from cheap to
    // costly, and later ones rely on earlier ones having passed.
    tile.clear();
    if (size < kHeaderSize) {
        why = "it is shorter than its header (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (std::memcmp(file, kMagic, sizeof kMagic) != 0) {
        why = "it is not a cached bake";
        return false;
    }
    // Offsets follow from the widths: 8 bytes of magic, then 4, 8, 4 and 8 more, with the tile
    // starting at 32.
    const auto format = load<std::uint32_t>(file + 8);
    const auto stored_key = load<std::uint64_t>(file + 12);
    const auto n = load<std::uint32_t>(file + 20);
    const auto stored_seal = load<std::uint64_t>(file + 24);
    if (format != kFormat) {
        why = "it is of format " + std::to_string(format) + ", this game's is " + std::to_string(kFormat);
        return false;
    }
    if (stored_key != key) {
        why = "it is the bake of other geometry or settings";
        return false;
    }
    // The subtraction cannot wrap because the file was found to be at least a header long. The
    // length must match exactly, as seal_of next reads n bytes after the header.
    if (n == 0 || n > kMaxTileSize || size - kHeaderSize != n) {
        why = "its length (" + std::to_string(size) + " bytes) is not its header's " + std::to_string(n) +
              " bytes of tile and " + std::to_string(kHeaderSize) + " of header";
        return false;
    }
    if (seal_of(format, key, n, file + kHeaderSize) != stored_seal) {
        why = "its seal does not match its content";
        return false;
    }
    if (!tile_is_whole(file + kHeaderSize, n, why)) return false;
    tile.assign(file + kHeaderSize, file + size);
    return true;
}

bool NavBakeCache::read(const std::string& path, std::uint64_t key, std::vector<unsigned char>& tile,
                        std::string& why) {
    tile.clear();
    why.clear();
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves why empty, and bake_now then bakes without logging. The other failures
    // give a reason.
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    if (!in || length < 0) {
        why = "it cannot be read";
        return false;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(length) > kHeaderSize + kMaxTileSize) {
        why = "it is longer (" + std::to_string(length) + " bytes) than any bake";
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    // Catches a file that became shorter after its length was taken.
    if (in.gcount() != length) {
        why = "it cannot be read";
        return false;
    }
    return open(bytes.data(), bytes.size(), key, tile, why);
}

bool NavBakeCache::tile_is_whole(const unsigned char* data, std::size_t size, std::string& why) {
    // Sets the reason and returns false in one step, so each check below can return it directly.
    const auto fail = [&](const std::string& what) {
        why = "its tile " + what;
        return false;
    };
    // Detour pads each section of a tile to a multiple of 4: 5 becomes 8 and 8 stays 8.
    const auto align4 = [](std::size_t x) { return (x + 3) & ~std::size_t{3}; };
    if (size < sizeof(dtMeshHeader)) return fail("is shorter than a tile header");
    // The tile is read in place, as Detour does; copied for alignment.
    std::vector<unsigned char> copy(data, data + size);
    const auto* h = reinterpret_cast<const dtMeshHeader*>(copy.data());
    if (h->magic != DT_NAVMESH_MAGIC || h->version != DT_NAVMESH_VERSION) return fail("is not a Detour tile of this version");
    if (h->x != 0 || h->y != 0 || h->layer != 0) return fail("is not the one tile of a surface");
    // Runs before any count is multiplied or used as a length: a negative one would turn into a
    // huge size_t, and the cap of 4,194,304 limits the products below.
    for (int count : {h->polyCount, h->vertCount, h->maxLinkCount, h->detailMeshCount, h->detailVertCount,
                      h->detailTriCount, h->bvNodeCount, h->offMeshConCount, h->offMeshBase}) {
        if (count < 0 || count > (1 << 22)) return fail("has a count out of range");
    }
    if (h->offMeshBase > h->polyCount) return fail("has its off-mesh polygons past its polygons");
    const auto n = [](int count) { return static_cast<std::size_t>(count); };
    // Section sizes in the order Detour lays them out. Their sum must equal the tile's size
    // exactly, which makes the pointers worked out further down stay inside the copy.
    const std::size_t header = align4(sizeof(dtMeshHeader));
    const std::size_t verts = align4(sizeof(float) * 3 * n(h->vertCount));
    const std::size_t polys = align4(sizeof(dtPoly) * n(h->polyCount));
    const std::size_t links = align4(sizeof(dtLink) * n(h->maxLinkCount));
    const std::size_t details = align4(sizeof(dtPolyDetail) * n(h->detailMeshCount));
    const std::size_t detail_verts = align4(sizeof(float) * 3 * n(h->detailVertCount));
    const std::size_t detail_tris = align4(4 * n(h->detailTriCount));
    const std::size_t bv = align4(sizeof(dtBVNode) * n(h->bvNodeCount));
    const std::size_t off = align4(sizeof(dtOffMeshConnection) * n(h->offMeshConCount));
    if (header + verts + polys + links + details + detail_verts + detail_tris + bv + off != size)
        return fail("is not as long as its counts say");

    // Bounds: finite, ordered and of a size a course can have, so that the
    // mesh's tile grid and its bounding-volume quantisation stay in range.
    if (!finite3(h->bmin) || !finite3(h->bmax) || !std::isfinite(h->bvQuantFactor) || !std::isfinite(h->walkableHeight) ||
        !std::isfinite(h->walkableRadius) || !std::isfinite(h->walkableClimb))
        return fail("has a bound or setting that is not a finite number");
    constexpr float kMaxCoordinate = 1e6f;  // m
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(h->bmin[i]) > kMaxCoordinate || std::fabs(h->bmax[i]) > kMaxCoordinate)
            return fail("has bounds past a million metres");
        // Height may be zero, as on a perfectly level floor. Width and depth may not: Detour
        // divides by them to find the tile under a position.
        if (h->bmax[i] < h->bmin[i] || (i != 1 && h->bmax[i] - h->bmin[i] < 0.01f))
            return fail("has empty bounds");
        // Node boxes hold quantised offsets from bmin. A factor of 5 per metre over 200 m gives
        // 1000, well inside 65535.
        if (h->bvQuantFactor < 0 || h->bvQuantFactor * (h->bmax[i] - h->bmin[i]) > 65535.0f)
            return fail("has a bounding-volume scale past its 16 bits");
    }

    const unsigned char* p = copy.data() + header;
    const auto* vert = reinterpret_cast<const float*>(p);
    p += verts;
    const auto* poly = reinterpret_cast<const dtPoly*>(p);
    // Steps over the links without checking them, because Detour builds them itself when the mesh
    // is initialised.
    p += polys + links;
    const auto* detail = reinterpret_cast<const dtPolyDetail*>(p);
    p += details;
    const auto* detail_vert = reinterpret_cast<const float*>(p);
    p += detail_verts;
    const unsigned char* detail_tri = p;
    p += detail_tris;
    const auto* node = reinterpret_cast<const dtBVNode*>(p);
    p += bv;
    const auto* con = reinterpret_cast<const dtOffMeshConnection*>(p);

    for (int i = 0; i < h->vertCount; ++i)
        if (!finite3(vert + 3 * i) || std::fabs(vert[3 * i]) > kMaxCoordinate || std::fabs(vert[3 * i + 1]) > kMaxCoordinate ||
            std::fabs(vert[3 * i + 2]) > kMaxCoordinate)
            return fail("has a vertex that is not a finite number within a million metres");
    for (int i = 0; i < h->detailVertCount; ++i)
        if (!finite3(detail_vert + 3 * i)) return fail("has a detail vertex that is not a finite number");
    for (int i = 0; i < h->polyCount; ++i) {
        const dtPoly& q = poly[i];
        const bool offmesh = q.getType() == DT_POLYTYPE_OFFMESH_CONNECTION;
        if (q.getType() != DT_POLYTYPE_GROUND && !offmesh) return fail("has a polygon of an unknown type");
        // Off-mesh polygons must come last: with a base of 10 and 12 polygons, 10 and 11 are
        // off-mesh and the others ground. The later loop up to offMeshBase relies on this.
        if (offmesh != (i >= h->offMeshBase)) return fail("has an off-mesh polygon out of its place");
        if (offmesh ? q.vertCount != 2 : (q.vertCount < 3 || q.vertCount > DT_VERTS_PER_POLYGON))
            return fail("has a polygon of " + std::to_string(q.vertCount) + " corners");
        for (int j = 0; j < q.vertCount; ++j) {
            if (q.verts[j] >= h->vertCount) return fail("has a polygon corner past its vertices");
            // 0 means a border, DT_EXT_LINK marks an edge to another tile, and other values are a
            // polygon's index plus one: 5 names polygon 4 and so needs at least 5 polygons.
            const unsigned short nei = q.neis[j];
            if (nei != 0 && !(nei & DT_EXT_LINK) && nei - 1 >= h->polyCount)
                return fail("has a polygon neighbour past its polygons");
        }
        if (offmesh) continue;
        // Ground polygon i uses detail mesh i, so there must be at least as many detail meshes as
        // ground polygons.
        if (i >= h->detailMeshCount) return fail("has a polygon without its detail mesh");
        const dtPolyDetail& d = detail[i];
        // Added in 64 bits, because a large 32-bit base plus a count could wrap round and seem to
        // fit.
        if (std::uint64_t{d.vertBase} + d.vertCount > n(h->detailVertCount) ||
            std::uint64_t{d.triBase} + d.triCount > n(h->detailTriCount))
            return fail("has a detail mesh past its detail vertices or triangles");
        bool on_edge = false;
        for (int t = 0; t < d.triCount; ++t) {
            const unsigned char* tri = detail_tri + 4 * (std::size_t{d.triBase} + t);
            // Corner numbers below q.vertCount mean the polygon's own vertices, the rest its extra
            // detail ones: for a quad with 2 extras, 0 to 3 and 4 to 5 are valid and 6 is refused.
            for (int k = 0; k < 3; ++k)
                if (tri[k] >= q.vertCount + d.vertCount) return fail("has a detail triangle corner past its vertices");
            // Two bits of edge flags per corner; the low one marks the polygon's edge.
            if (tri[3] & (DT_DETAIL_EDGE_BOUNDARY | DT_DETAIL_EDGE_BOUNDARY << 2 | DT_DETAIL_EDGE_BOUNDARY << 4))
                on_edge = true;
        }
        // Detour's nearest point off a polygon is on the edges of its detail
        // triangles, taken for granted (with none it reads through a null pointer).
        if (!on_edge) return fail("has a polygon whose detail mesh has no triangle on its edges");
    }
    // The ground polygons are convex, all wound alike, and each inner edge is
    // shared with the neighbour it names, which names this one back over the
    // same two corners: walks from polygon to polygon (ray casts, path
    // corridors) then always move on and end. A polygon its own neighbour,
    // or overlapping one, sent Detour's ray cast round for ever.
    for (int i = 0; i < h->offMeshBase; ++i) {
        // This needs a second pass: it reads other polygons' corners and neighbours, including
        // later ones, so the first must have checked all those indices.
        const dtPoly& q = poly[i];
        float area = 0;
        for (int j = 0; j < q.vertCount; ++j) {
            const float* a = vert + 3 * q.verts[j];
            const float* b = vert + 3 * q.verts[(j + 1) % q.vertCount];
            const float* c = vert + 3 * q.verts[(j + 2) % q.vertCount];
            // Twice the signed area of three successive corners seen in x and z. (0,0), (0,1),
            // (1,1) gives -1, the expected winding; (0,0), (1,0), (1,1) gives +1 and is refused.
            // Corners in a straight line give 0 and pass.
            const float turn = (b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2]);
            if (turn > 1e-3f) return fail("has a polygon that is not convex or wound the other way");
            area += turn;
        }
        // The sum serves only to detect flat polygons and is not the area itself: a unit square
        // has four corners of -1 each and gives -4.
        if (!(area < -1e-6f)) return fail("has a polygon without area");
        for (int j = 0; j < q.vertCount; ++j) {
            const unsigned short nei = q.neis[j];
            if (nei == 0 || (nei & DT_EXT_LINK)) continue;
            const int k = nei - 1;
            if (k == i) return fail("has a polygon that is its own neighbour");
            const dtPoly& other = poly[k];
            // Two polygons wound alike run along a shared edge in opposite directions: if this one
            // goes from vertex 3 to 7, the neighbour must go from 7 to 3 and name i + 1 on that
            // same edge.
            const unsigned short from = q.verts[j], to = q.verts[(j + 1) % q.vertCount];
            bool back = false;
            for (int e = 0; e < other.vertCount && !back; ++e)
                back = other.neis[e] == i + 1 && other.verts[e] == to && other.verts[(e + 1) % other.vertCount] == from;
            if (other.getType() != DT_POLYTYPE_GROUND || !back)
                return fail("has a polygon whose neighbour does not share that edge back");
        }
    }
    // A node's i is a polygon index when it is 0 or more. A negative one is a distance to skip
    // when the box is missed: -5 jumps five nodes on, so it may not exceed the node count.
    for (int i = 0; i < h->bvNodeCount; ++i)
        if (node[i].i >= h->polyCount || node[i].i < -h->bvNodeCount) return fail("has a bounding-volume node past its polygons");
    for (int i = 0; i < h->offMeshConCount; ++i) {
        const dtOffMeshConnection& c = con[i];
        // The range test comes first, so poly is not read past its end. Below, pos holds both end
        // points as six floats.
        if (c.poly >= h->polyCount || poly[c.poly].getType() != DT_POLYTYPE_OFFMESH_CONNECTION)
            return fail("has an off-mesh link without its polygon");
        if (!finite3(c.pos) || !finite3(c.pos + 3) || !std::isfinite(c.rad)) return fail("has an off-mesh link that is not a finite number");
    }
    return true;
}

namespace {

// Writes through a temporary file; removes the surface's older bakes. Errors
// (a read-only folder) are ignored: the next load bakes again.
void write_cache(const std::filesystem::path& dir, const std::string& stem, const std::filesystem::path& file,
                 std::uint64_t key, const unsigned char* data, int size) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return;
    // A temporary name of this writer's own: several runs of the game (or of
    // the tests) may bake the same course into one folder at once.
    static std::atomic<std::uint64_t> writes{0};
    // Time, thread and a process-wide counter are hashed together, so two writes in one thread at
    // the same clock reading still get different names.
    Hasher who;
    who.value(std::chrono::steady_clock::now().time_since_epoch().count());
    who.value(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    who.value(++writes);
    const fs::path tmp = file.string() + "." + hex(who.h) + ".tmp";
    {
        const std::vector<unsigned char> bytes = NavBakeCache::seal(key, data, static_cast<std::size_t>(size));
        if (bytes.empty()) return;
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return;
        }
    }
    // The stream was closed at the end of the block above. Giving the finished file its real name
    // only now keeps a half-written one from being found under it.
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return;
    }
    // Reached only after the new file is in place. The length test (stem, '_', 16 digits, 8 for
    // the extension) keeps other surfaces' files: for stem "Course" it wants 31 characters, while
    // a bake of "Course_2" has 33 and stays.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->path() != file && name.size() == stem.size() + 1 + 16 + 8 && name.rfind(stem + "_", 0) == 0 &&
            it->path().extension() == ".navmesh") {
            // Uses its own error code, because a failed removal stored in ec would end the loop.
            std::error_code ignore;
            fs::remove(it->path(), ignore);
        }
    }
}

}  // namespace

void NavSurface::bake_now(bool allow_cache) {
    // May be null. The surface is then still baked, but without a cache folder and without being
    // registered.
    NavigationSystem* nav = scene().system<NavigationSystem>();
    NavGeometry g = collect_nav_geometry(object());
    const std::uint64_t key = g.triangles.empty() ? 0 : bake_key_of(g, *this);
    // baked() is tested too because a failed bake leaves its key in key_; without it, a retry on
    // the same geometry would do nothing.
    if (baked() && key == key_) return;  // nothing changed

    triangles_ = static_cast<int>(g.triangles.size() / 3);
    bmin_ = g.bmin;
    bmax_ = g.bmax;
    key_ = key;
    from_cache_ = false;
    baked_.reset();
    // Raised before the outcome is known, so the version also changes when the bake fails or there
    // is no geometry. The old mesh is already gone by then, and a failure leaves the surface
    // without one.
    ++version_;
    if (nav) nav->surface_changed(*this);
    if (g.triangles.empty()) {
        log_line(*this, "NavSurface '" + object().path() + "': no walkable geometry under it, nothing baked");
        return;
    }

    namespace fs = std::filesystem;
    const std::string dir = nav ? nav->cache_dir() : std::string();
    const std::string stem = file_stem(object().name());
    const fs::path file = dir.empty() ? fs::path() : fs::path(dir) / (stem + "_" + hex(key) + ".navmesh");
    int size = 0;
    unsigned char* data = nullptr;
    if (allow_cache && !dir.empty()) {
        std::vector<unsigned char> tile;
        std::string why;
        if (NavBakeCache::read(file.string(), key, tile, why)) {
            // The mesh will release this block with dtFree, so the tile must be copied out of the
            // vector into Detour's memory. If that allocation fails, data stays null and the
            // course is baked instead.
            data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(tile.size()), DT_ALLOC_PERM));
            if (data) {
                std::memcpy(data, tile.data(), tile.size());
                size = static_cast<int>(tile.size());
            }
        } else if (!why.empty()) {
            log_line(*this, "NavSurface '" + object().path() + "': the cached bake " + file.filename().string() +
                                " is not used (" + why + "); baking again");
        }
        from_cache_ = data != nullptr;
    }
    if (!data) {
        std::string error;
        data = bake_tile(g, *this, size, error);
        if (!data) {
            log_line(*this, "NavSurface '" + object().path() + "': bake failed: " + error);
            return;
        }
        // Must happen before the mesh's init below, which changes the data in place; the file
        // would otherwise hold links from this run.
        if (allow_cache && !dir.empty()) write_cache(fs::path(dir), stem, file, key, data, size);
    }

    auto b = std::make_unique<Baked>();
    b->mesh = dtAllocNavMesh();
    // The mesh takes the data (and frees it); init patches links into it.
    if (!b->mesh || dtStatusFailed(b->mesh->init(data, size, DT_TILE_FREE_DATA))) {
        // Without a mesh nothing has taken the data over, so it is freed here.
        if (b->mesh == nullptr) dtFree(data);
        log_line(*this, "NavSurface '" + object().path() + "': the baked data is not a navigation mesh");
        from_cache_ = false;
        return;
    }
    b->query = dtAllocNavMeshQuery();
    if (!b->query || dtStatusFailed(b->query->init(b->mesh, kQueryNodes))) {
        log_line(*this, "NavSurface '" + object().path() + "': out of memory for queries");
        // b is dropped on return and frees the mesh and its data, while baked_ stays empty.
        return;
    }
    // Set only when mesh and query both work, so baked() also means that query() can be used.
    // Registering comes last, so the system is given a finished surface.
    baked_ = std::move(b);
    if (nav) nav->add_surface(*this);
}

bool NavSurface::nearest_point(const Vec3& p, Vec3& out, const Vec3& half_extents) const {
    if (!baked()) return false;
    dtQueryFilter filter;
    const float c[3] = {p.x, p.y, p.z};
    const float e[3] = {half_extents.x, half_extents.y, half_extents.z};
    float q[3];
    dtPolyRef ref = 0;
    // Finding nothing in the box counts as success in Detour, with ref 0, so both are tested. On
    // false, out keeps its old value.
    if (dtStatusFailed(baked_->query->findNearestPoly(c, e, &filter, &ref, q)) || ref == 0) return false;
    out = {q[0], q[1], q[2]};
    return true;
}

std::vector<Vec3> NavSurface::find_path(const Vec3& from, const Vec3& to) const {
    std::vector<Vec3> out;
    if (!baked()) return out;
    dtQueryFilter filter;
    const float ext[3] = {2, 4, 2};
    const float a[3] = {from.x, from.y, from.z};
    const float b[3] = {to.x, to.y, to.z};
    float pa[3], pb[3];
    dtPolyRef ra = 0, rb = 0;
    // Searches write to the query's node pool even though this method is const, so two threads
    // must not search one surface at the same time.
    dtNavMeshQuery* q = baked_->query;
    if (dtStatusFailed(q->findNearestPoly(a, ext, &filter, &ra, pa)) || !ra) return out;
    if (dtStatusFailed(q->findNearestPoly(b, ext, &filter, &rb, pb)) || !rb) return out;
    // Limits both the polygons crossed and the corners returned. For a longer route findPath still
    // reports success but gives only the first 512 polygons.
    constexpr int kMax = 512;
    dtPolyRef polys[kMax];
    int npolys = 0;
    if (dtStatusFailed(q->findPath(ra, rb, pa, pb, &filter, polys, &npolys, kMax)) || npolys == 0) return out;
    float end[3] = {pb[0], pb[1], pb[2]};
    // The route stopped short, because the goal cannot be reached or a limit was hit. The end is
    // moved onto the last polygon reached, since findStraightPath needs it inside the corridor.
    if (polys[npolys - 1] != rb) q->closestPointOnPoly(polys[npolys - 1], pb, end, nullptr);
    float corners[kMax * 3];
    int ncorners = 0;
    if (dtStatusFailed(q->findStraightPath(pa, end, polys, npolys, corners, nullptr, nullptr, &ncorners, kMax)))
        return out;
    for (int i = 0; i < ncorners; ++i) out.push_back({corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]});
    return out;
}

float NavSurface::path_length(const Vec3& from, const Vec3& to) const {
    const std::vector<Vec3> corners = find_path(from, to);
    if (corners.empty()) return -1.0f;
    // The first corner is the snapped start, so the step from the real position onto the mesh
    // counts: standing 1 m above the start of a 3 m path gives 4. If the goal cannot be reached,
    // this is the length to the nearest point that can.
    float length = distance(from, corners.front());
    for (std::size_t i = 1; i < corners.size(); ++i) length += distance(corners[i - 1], corners[i]);
    return length;
}

}  // namespace platform
