// The walkable ground of one course, baked into a navigation mesh.
//
// Put it on a course's root object. When the object is built (scene load) it
// collects the course's walkable geometry and bakes it: every Box and Mesh
// collider on the object and below it that is enabled, not a trigger and not
// on a rigid body, in its world placement at load time, whether the object is
// live or not (course roots are hidden at load). Walls and obstacles carve
// holes out of the floor; slopes up to `max_slope` and steps up to
// `max_climb` stay walkable.
//
// A bake is cached under the navigation system's cache folder (the bakes the
// build made, navcache/ in the build tree) as "<object name>_<key>.navmesh", where the key covers
// the geometry, every bake setting and the cache's format (NavBakeCache):
// an unchanged course loads its cached bake, a changed one is baked again and
// its old file replaced. A file that is short, foreign, stale or damaged is
// never used: the course is baked again and the file written anew. A folder
// that cannot be read or written only costs the bake; nothing fails.
//
// Agents (NavAgent) are moved over the surface by the NavigationSystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace platform {

// The bake cache's files. Layout (native byte order):
//   "RRNAVMSH"     8 bytes
//   format         u32, kFormat
//   key            u64, the bake key (geometry, settings and format)
//   tile size      u32
//   seal           u64, a hash of all of the above and the tile, so that a
//                  tile is sealed to the key (and format) it was baked for
//   tile           Detour's tile data
// A file is used only when it is exactly that long, of this format, for this
// key, its seal matches, and the tile is whole: its counts fit its size and
// every index in it (vertices, neighbours, detail meshes, bounding-volume
// nodes, off-mesh links) stays within them. Anything else is baked again.
struct NavBakeCache {
    // Bump when the bake pipeline or this layout changes: a file of another
    // format is stale.
    static constexpr std::uint32_t kFormat = 4;
    static constexpr std::size_t kHeaderSize = 8 + 4 + 8 + 4 + 8;
    static constexpr std::size_t kMaxTileSize = std::size_t{1} << 28;

    // The bytes of a cache file holding `tile` baked for `key`.
    static std::vector<unsigned char> seal(std::uint64_t key, const unsigned char* tile, std::size_t size,
                                           std::uint32_t format = kFormat);
    // The tile of a cache file's bytes if the file may be used for `key`;
    // otherwise false and `why` says what is wrong with it.
    static bool open(const unsigned char* file, std::size_t size, std::uint64_t key, std::vector<unsigned char>& tile,
                     std::string& why);
    // The same for the file at `path` (false, `why` empty: there is none).
    static bool read(const std::string& path, std::uint64_t key, std::vector<unsigned char>& tile, std::string& why);
    // Whether Detour tile data is whole (see above); `why` if not.
    static bool tile_is_whole(const unsigned char* tile, std::size_t size, std::string& why);
};

class NavSurface : public Component {
public:
    // Bake settings. Each is part of the cache key.
    float cell_size = 0.2f;     // m, horizontal voxel size (finer: closer to walls, slower bake)
    float cell_height = 0.1f;   // m, vertical voxel size
    float agent_height = 1.8f;  // m, head room a walkable place needs
    float agent_radius = 0.4f;  // m, the walkable area keeps this far from walls and edges
    float max_climb = 0.4f;     // m, ledges and steps up to this are crossed
    float max_slope = 45.0f;    // degrees, steeper ground is not walkable
    bool use_cache = true;      // read and write cached bakes

    static void describe(Describer<NavSurface>& d) {
        d.field("cell_size", &NavSurface::cell_size);
        d.field("cell_height", &NavSurface::cell_height);
        d.field("agent_height", &NavSurface::agent_height);
        d.field("agent_radius", &NavSurface::agent_radius);
        d.field("max_climb", &NavSurface::max_climb);
        d.field("max_slope", &NavSurface::max_slope);
        d.field("use_cache", &NavSurface::use_cache);
    }

    NavSurface();
    ~NavSurface() override;

    void on_created() override;
    void on_destroyed() override;

    // Collects the geometry again and bakes it when it (or a setting) changed
    // since the last bake. Agents on the surface are placed again.
    void rebake();

    bool baked() const;
    bool loaded_from_cache() const { return from_cache_; }
    // Hash of the geometry and the settings of the current bake (0: none).
    std::uint64_t bake_key() const { return key_; }
    int triangle_count() const { return triangles_; }  // collected geometry
    int polygon_count() const;                        // of the navigation mesh
    // Bounds of the collected geometry (world).
    Vec3 bounds_min() const { return bmin_; }
    Vec3 bounds_max() const { return bmax_; }
    // Bumped by every new bake; the navigation system rebuilds its crowd then.
    std::uint64_t bake_version() const { return version_; }

    // The nearest point of the mesh within `half_extents` of `p`; false if none.
    bool nearest_point(const Vec3& p, Vec3& out, const Vec3& half_extents = {2, 4, 2}) const;
    // Corners of the shortest path from `from` to `to` (both snapped to the
    // mesh), ending at the reachable point nearest to `to`; empty if no path.
    std::vector<Vec3> find_path(const Vec3& from, const Vec3& to) const;
    // Length in metres of that path, from `from` itself over its corners; a
    // negative number when there is none (`from` off the mesh, no route).
    float path_length(const Vec3& from, const Vec3& to) const;

    // The baked mesh and a query over it (nullptr before a bake).
    dtNavMesh* navmesh() const;
    dtNavMeshQuery* query() const;

private:
    struct Baked;
    void bake_now(bool allow_cache);

    std::unique_ptr<Baked> baked_;
    bool from_cache_ = false;
    std::uint64_t key_ = 0;
    std::uint64_t version_ = 0;
    int triangles_ = 0;
    Vec3 bmin_{}, bmax_{};
};

}  // namespace platform
