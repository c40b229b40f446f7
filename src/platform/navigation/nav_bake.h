// Internal to the navigation meshes: the steps of a bake, shared by the
// surface component and its sources:
//   nav_geometry.cpp     the walkable triangles under a course's root, and
//                        the key of a bake of them
//   nav_bake.cpp         Recast's pipeline from the triangles to a Detour tile
//   nav_bake_cache.cpp   the cache files (NavBakeCache) and their writing
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace platform {

class NavSurface;
class SceneObject;

namespace navigation {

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

// `v` as 16 hexadecimal digits.
std::string hex(std::uint64_t v);

// The triangles a bake starts from, in world space.
struct NavGeometry {
    std::vector<float> vertices;  // x, y, z per vertex
    std::vector<int> triangles;   // three vertex indices each
    Vec3 bmin{}, bmax{};
};

// Every enabled, solid Box and Mesh collider on `root` and below it, not on a
// rigid body, in world space (see nav_surface.h); bad meshes are logged.
NavGeometry collect_nav_geometry(const SceneObject& root);
// Everything a bake depends on, in a fixed order, for the cache key.
std::uint64_t bake_key_of(const NavGeometry& g, const NavSurface& s);

// Recast's pipeline for one tile; returns Detour tile data (dtAlloc'ed) or
// null with `error`.
unsigned char* bake_tile(const NavGeometry& g, const NavSurface& s, int& size, std::string& error);

// Writes `data` sealed for `key` to `file` in `dir` through a temporary
// file; removes the surface's (`stem`) older bakes. Errors (a read-only
// folder) are ignored: the next load bakes again.
void write_cache(const std::filesystem::path& dir, const std::string& stem, const std::filesystem::path& file,
                 std::uint64_t key, const unsigned char* data, int size);

}  // namespace navigation
}  // namespace platform
