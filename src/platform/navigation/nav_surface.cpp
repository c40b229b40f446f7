/*
 * Keeps a Detour navigation mesh for the geometry under its object and answers nearest-point and
 * path queries on it. Creation and rebake both go through bake_now, which collects the geometry,
 * compares its key with the last one, and then loads a cached tile or bakes a new one. The old
 * mesh is dropped and the navigation system told before the new one is built, and the surface is
 * added to that system only once mesh and query both work. Until then the queries report no
 * result.
 */
#include "platform/navigation/nav_surface.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "nav_bake.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/navigation/navigation_system.h"
#include "platform/services/debug_log.h"

namespace platform {

using navigation::hex;
using navigation::NavGeometry;

namespace {

// Size of the query's search node pool. A search that uses it up ends with a partial path.
constexpr int kQueryNodes = 4096;

// Makes a name usable in a file name: "Main Hall.1" becomes "Main_Hall_1". Different names can
// give the same stem; the key in the file name tells their bakes apart.
std::string file_stem(const std::string& name) {
    std::string s;
    for (char c : name) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    return s.empty() ? std::string("surface") : s;
}

void log_line(const Component& c, const std::string& line) {
    if (auto* log = c.services().log) log->write(line);
}

}  // namespace

namespace navigation {

// Fills from the last digit backwards and always gives 16 digits, so 0x1f becomes
// "000000000000001f".
std::string hex(std::uint64_t v) {
    static const char* d = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = d[v & 15];
    return s;
}

}  // namespace navigation

struct NavSurface::Baked {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    ~Baked() {
        // The query refers to the mesh, so it goes first. Both calls accept null, which lets a
        // half-built Baked clean up after itself.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

// Defined here because destroying the baked_ pointer needs the complete Baked type.
NavSurface::NavSurface() = default;
NavSurface::~NavSurface() = default;

bool NavSurface::baked() const { return baked_ && baked_->mesh; }
// The surface keeps ownership: this pointer and the one from query() die with the next effective
// bake or with the surface.
dtNavMesh* NavSurface::navmesh() const { return baked_ ? baked_->mesh : nullptr; }
dtNavMeshQuery* NavSurface::query() const { return baked_ ? baked_->query : nullptr; }

int NavSurface::polygon_count() const {
    if (!baked()) return 0;
    const dtNavMesh* m = baked_->mesh;
    int n = 0;
    for (int i = 0; i < m->getMaxTiles(); ++i) {
        const dtMeshTile* t = m->getTile(i);
        // Tile slots without a header are empty.
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

void NavSurface::on_created() { bake_now(use_cache); }

void NavSurface::on_destroyed() {
    if (auto* nav = scene().system<NavigationSystem>()) nav->remove_surface(*this);
}

void NavSurface::rebake() { bake_now(use_cache); }

void NavSurface::bake_now(bool allow_cache) {
    NavigationSystem* nav = scene().system<NavigationSystem>();
    NavGeometry g = navigation::collect_nav_geometry(object());
    // Empty geometry gets key 0 and no hash.
    const std::uint64_t key = g.triangles.empty() ? 0 : navigation::bake_key_of(g, *this);
    // Holds even when allow_cache is false, so a rebake of unchanged geometry does nothing. After
    // a failed bake baked() is false, and the same key is tried again.
    if (baked() && key == key_) return;  // nothing changed

    triangles_ = static_cast<int>(g.triangles.size() / 3);
    bmin_ = g.bmin;
    bmax_ = g.bmax;
    key_ = key;
    from_cache_ = false;
    baked_.reset();
    // Counts up even if the bake below fails, since the old mesh is already gone.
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
        // When the read fails with an empty reason, baking goes on without a log line.
        if (NavBakeCache::read(file.string(), key, tile, why)) {
            // Detour releases tile data with its own allocator, so the vector's bytes are copied
            // into a dtAlloc buffer. If that allocation fails, data stays null and the surface is
            // baked instead.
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
        data = navigation::bake_tile(g, *this, size, error);
        if (!data) {
            log_line(*this, "NavSurface '" + object().path() + "': bake failed: " + error);
            return;
        }
        // Must happen before the mesh's init, which writes links into this same buffer.
        if (allow_cache && !dir.empty()) navigation::write_cache(fs::path(dir), stem, file, key, data, size);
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
    // Set only with both parts ready, so baked() also guarantees a usable query. add_surface comes
    // after it and therefore sees the finished mesh.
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
    // Detour can succeed without finding a polygon, leaving ref at 0. In either failure out is
    // left unchanged.
    if (dtStatusFailed(baked_->query->findNearestPoly(c, e, &filter, &ref, q)) || ref == 0) return false;
    out = {q[0], q[1], q[2]};
    return true;
}

std::vector<Vec3> NavSurface::find_path(const Vec3& from, const Vec3& to) const {
    std::vector<Vec3> out;
    if (!baked()) return out;
    dtQueryFilter filter;
    // Both ends may lie up to 2 units sideways and 4 units up or down from the mesh; beyond that
    // the path is empty.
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
    // If the target can't be reached, findPath returns the way to the closest polygon it found.
    // The end is then moved onto that polygon, so a non-empty path does not prove that `to` is
    // reachable.
    if (polys[npolys - 1] != rb) q->closestPointOnPoly(polys[npolys - 1], pb, end, nullptr);
    float corners[kMax * 3];
    int ncorners = 0;
    if (dtStatusFailed(q->findStraightPath(pa, end, polys, npolys, corners, nullptr, nullptr, &ncorners, kMax)))
        return out;
    for (int i = 0; i < ncorners; ++i) out.push_back({corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]});
    return out;
}

// Includes the step from `from` to the first corner, but not a gap between the last corner and
// `to`. From (0,1,0) over corners (0,0,0), (3,0,0), (3,0,4) it gives 1 + 3 + 4 = 8. No path gives
// -1.
float NavSurface::path_length(const Vec3& from, const Vec3& to) const {
    const std::vector<Vec3> corners = find_path(from, to);
    if (corners.empty()) return -1.0f;
    float length = distance(from, corners.front());
    for (std::size_t i = 1; i < corners.size(); ++i) length += distance(corners[i - 1], corners[i]);
    return length;
}

}  // namespace platform
