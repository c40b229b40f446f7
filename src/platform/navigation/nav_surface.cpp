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

constexpr unsigned short kWalkFlag = 1;
constexpr int kQueryNodes = 4096;
constexpr char kMagic[8] = {'R', 'R', 'N', 'A', 'V', 'M', '0', '2'};
// Part of every cache key: bump when the bake pipeline changes.
constexpr std::uint64_t kBakeFormat = 3;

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
    template <class T>
    void value(const T& v) { bytes(&v, sizeof v); }
};

std::string file_stem(const std::string& name) {
    std::string s;
    for (char c : name) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    return s.empty() ? std::string("surface") : s;
}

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
    const int base = static_cast<int>(g.vertices.size() / 3);
    for (const Vec3& v : world) {
        g.vertices.insert(g.vertices.end(), {v.x, v.y, v.z});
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
        std::vector<Vec3> local;
        std::vector<int> tris;
        if (auto* box = dynamic_cast<const BoxCollider*>(col)) {
            box_mesh(box->center, box->size, local, tris);
        } else if (auto* mesh = dynamic_cast<const MeshCollider*>(col)) {
            if (!mesh->vertices.empty()) {
                local = mesh->vertices;
                for (std::uint32_t i : mesh->indices) tris.push_back(static_cast<int>(i));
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
            for (Vec3& v : local) v += mesh->center;
        } else {
            continue;  // spheres and capsules are bodies, not ground
        }
        for (Vec3& v : local) v = o.transform_point(v);
        add_triangles(g, local, tris);
    }
    for (const SceneObject* child : o.children()) collect(*child, root, g, log);
}

NavGeometry collect_nav_geometry(const SceneObject& root) {
    NavGeometry g;
    collect(root, root, g, root.scene().services().log);
    return g;
}

void log_line(const Component& c, const std::string& line) {
    if (auto* log = c.services().log) log->write(line);
}

}  // namespace

struct NavSurface::Baked {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    ~Baked() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

NavSurface::NavSurface() = default;
NavSurface::~NavSurface() = default;

bool NavSurface::baked() const { return baked_ && baked_->mesh; }
dtNavMesh* NavSurface::navmesh() const { return baked_ ? baked_->mesh : nullptr; }
dtNavMeshQuery* NavSurface::query() const { return baked_ ? baked_->query : nullptr; }

int NavSurface::polygon_count() const {
    if (!baked()) return 0;
    const dtNavMesh* m = baked_->mesh;
    int n = 0;
    for (int i = 0; i < m->getMaxTiles(); ++i) {
        const dtMeshTile* t = m->getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

void NavSurface::on_created() { bake_now(use_cache); }

void NavSurface::on_destroyed() {
    if (auto* nav = scene().system<NavigationSystem>()) nav->remove_surface(*this);
}

void NavSurface::rebake() { bake_now(use_cache); }

namespace {

// Everything a bake depends on, in a fixed order, for the cache key.
std::uint64_t bake_key_of(const NavGeometry& g, const NavSurface& s) {
    Hasher h;
    h.value(kBakeFormat);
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
    cfg.cs = std::max(s.cell_size, 0.01f);
    cfg.ch = std::max(s.cell_height, 0.01f);
    cfg.walkableSlopeAngle = clampf(s.max_slope, 0.0f, 89.0f);
    cfg.walkableHeight = std::max(3, static_cast<int>(std::ceil(s.agent_height / cfg.ch)));
    cfg.walkableClimb = std::max(0, static_cast<int>(std::floor(s.max_climb / cfg.ch)));
    cfg.walkableRadius = std::max(0, static_cast<int>(std::ceil(s.agent_radius / cfg.cs)));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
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
    if (cfg.width <= 0 || cfg.height <= 0 || cfg.width > 60000 || cfg.height > 60000) {
        error = "the geometry is too large for cell_size";
        return nullptr;
    }

    // Walkable: facing up or down within the slope limit. Winding does not
    // matter: on a solid the top face decides what a column's surface is.
    const float min_up = std::cos(cfg.walkableSlopeAngle * 3.14159265f / 180.0f);
    std::vector<unsigned char> areas(static_cast<std::size_t>(nt), RC_NULL_AREA);
    for (int t = 0; t < nt; ++t) {
        const float* a = &g.vertices[3 * static_cast<std::size_t>(g.triangles[3 * t])];
        const float* b = &g.vertices[3 * static_cast<std::size_t>(g.triangles[3 * t + 1])];
        const float* c = &g.vertices[3 * static_cast<std::size_t>(g.triangles[3 * t + 2])];
        const Vec3 n = cross(Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, Vec3{c[0] - a[0], c[1] - a[1], c[2] - a[2]});
        const float len = length(n);
        if (len > 1e-9f && std::fabs(n.y) / len >= min_up) areas[static_cast<std::size_t>(t)] = RC_WALKABLE_AREA;
    }

    rcContext ctx(false);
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
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *p.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *p.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *p.solid);
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *p.solid, *p.chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *p.chf) || !rcBuildDistanceField(&ctx, *p.chf) ||
        !rcBuildRegions(&ctx, *p.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) ||
        !rcBuildContours(&ctx, *p.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *p.cset) ||
        !rcBuildPolyMesh(&ctx, *p.cset, cfg.maxVertsPerPoly, *p.pmesh) ||
        !rcBuildPolyMeshDetail(&ctx, *p.pmesh, *p.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *p.dmesh)) {
        error = "building the mesh failed";
        return nullptr;
    }
    if (p.pmesh->npolys == 0) {
        error = "no walkable area (floors too small or too steep for the agent)";
        return nullptr;
    }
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
    params.walkableHeight = s.agent_height;
    params.walkableRadius = s.agent_radius;
    params.walkableClimb = s.max_climb;
    std::copy(p.pmesh->bmin, p.pmesh->bmin + 3, params.bmin);
    std::copy(p.pmesh->bmax, p.pmesh->bmax + 3, params.bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    if (!dtCreateNavMeshData(&params, &data, &size)) {
        error = "too many vertices or polygons for one mesh";
        return nullptr;
    }
    return data;
}

std::uint64_t checksum(const unsigned char* data, std::size_t n) {
    Hasher h;
    h.bytes(data, n);
    return h.h;
}

// Reads "<dir>/<file>" if its header carries `key` and the data its checksum;
// the data is dtAlloc'ed. File layout: magic, key, size (u32), checksum, data.
unsigned char* read_cache(const std::filesystem::path& file, std::uint64_t key, int& size) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    char magic[8];
    std::uint64_t stored = 0, sum = 0;
    std::uint32_t n = 0;
    in.read(magic, 8);
    in.read(reinterpret_cast<char*>(&stored), sizeof stored);
    in.read(reinterpret_cast<char*>(&n), sizeof n);
    in.read(reinterpret_cast<char*>(&sum), sizeof sum);
    if (!in || std::memcmp(magic, kMagic, 8) != 0 || stored != key || n == 0 || n > (1u << 28)) return nullptr;
    auto* data = static_cast<unsigned char*>(dtAlloc(n, DT_ALLOC_PERM));
    if (!data) return nullptr;
    in.read(reinterpret_cast<char*>(data), n);
    if (!in || in.gcount() != static_cast<std::streamsize>(n) || checksum(data, n) != sum) {
        dtFree(data);
        return nullptr;
    }
    size = static_cast<int>(n);
    return data;
}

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
    Hasher who;
    who.value(std::chrono::steady_clock::now().time_since_epoch().count());
    who.value(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    who.value(++writes);
    const fs::path tmp = file.string() + "." + hex(who.h) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        const auto n = static_cast<std::uint32_t>(size);
        const std::uint64_t sum = checksum(data, static_cast<std::size_t>(size));
        out.write(kMagic, 8);
        out.write(reinterpret_cast<const char*>(&key), sizeof key);
        out.write(reinterpret_cast<const char*>(&n), sizeof n);
        out.write(reinterpret_cast<const char*>(&sum), sizeof sum);
        out.write(reinterpret_cast<const char*>(data), size);
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return;
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return;
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->path() != file && name.size() == stem.size() + 1 + 16 + 8 && name.rfind(stem + "_", 0) == 0 &&
            it->path().extension() == ".navmesh") {
            std::error_code ignore;
            fs::remove(it->path(), ignore);
        }
    }
}

}  // namespace

void NavSurface::bake_now(bool allow_cache) {
    NavigationSystem* nav = scene().system<NavigationSystem>();
    NavGeometry g = collect_nav_geometry(object());
    const std::uint64_t key = g.triangles.empty() ? 0 : bake_key_of(g, *this);
    if (baked() && key == key_) return;  // nothing changed

    triangles_ = static_cast<int>(g.triangles.size() / 3);
    bmin_ = g.bmin;
    bmax_ = g.bmax;
    key_ = key;
    from_cache_ = false;
    baked_.reset();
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
        data = read_cache(file, key, size);
        from_cache_ = data != nullptr;
    }
    if (!data) {
        std::string error;
        data = bake_tile(g, *this, size, error);
        if (!data) {
            log_line(*this, "NavSurface '" + object().path() + "': bake failed: " + error);
            return;
        }
        if (allow_cache && !dir.empty()) write_cache(fs::path(dir), stem, file, key, data, size);
    }

    auto b = std::make_unique<Baked>();
    b->mesh = dtAllocNavMesh();
    // The mesh takes the data (and frees it); init patches links into it.
    if (!b->mesh || dtStatusFailed(b->mesh->init(data, size, DT_TILE_FREE_DATA))) {
        if (b->mesh == nullptr) dtFree(data);
        log_line(*this, "NavSurface '" + object().path() + "': the baked data is not a navigation mesh");
        from_cache_ = false;
        return;
    }
    b->query = dtAllocNavMeshQuery();
    if (!b->query || dtStatusFailed(b->query->init(b->mesh, kQueryNodes))) {
        log_line(*this, "NavSurface '" + object().path() + "': out of memory for queries");
        return;
    }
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
    dtNavMeshQuery* q = baked_->query;
    if (dtStatusFailed(q->findNearestPoly(a, ext, &filter, &ra, pa)) || !ra) return out;
    if (dtStatusFailed(q->findNearestPoly(b, ext, &filter, &rb, pb)) || !rb) return out;
    constexpr int kMax = 512;
    dtPolyRef polys[kMax];
    int npolys = 0;
    if (dtStatusFailed(q->findPath(ra, rb, pa, pb, &filter, polys, &npolys, kMax)) || npolys == 0) return out;
    float end[3] = {pb[0], pb[1], pb[2]};
    if (polys[npolys - 1] != rb) q->closestPointOnPoly(polys[npolys - 1], pb, end, nullptr);
    float corners[kMax * 3];
    int ncorners = 0;
    if (dtStatusFailed(q->findStraightPath(pa, end, polys, npolys, corners, nullptr, nullptr, &ncorners, kMax)))
        return out;
    for (int i = 0; i < ncorners; ++i) out.push_back({corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]});
    return out;
}

}  // namespace platform
