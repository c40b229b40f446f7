// The bake cache's files (layout in nav_surface.h): sealing a tile for its
// key, opening a file only when it is whole, and writing one safely.
#include <recastnavigation/DetourNavMesh.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "nav_bake.h"
#include "platform/navigation/nav_surface.h"

namespace platform {

using navigation::Hasher;

namespace {

constexpr char kMagic[8] = {'R', 'R', 'N', 'A', 'V', 'M', 'S', 'H'};

template <class T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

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
    tile.clear();
    if (size < kHeaderSize) {
        why = "it is shorter than its header (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (std::memcmp(file, kMagic, sizeof kMagic) != 0) {
        why = "it is not a cached bake";
        return false;
    }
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
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    if (!in || length < 0) {
        why = "it cannot be read";
        return false;
    }
    if (static_cast<std::uint64_t>(length) > kHeaderSize + kMaxTileSize) {
        why = "it is longer (" + std::to_string(length) + " bytes) than any bake";
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    if (in.gcount() != length) {
        why = "it cannot be read";
        return false;
    }
    return open(bytes.data(), bytes.size(), key, tile, why);
}

namespace {

// Detour's tile data in place: its header and its arrays, as Detour lays
// them out one after the other (each aligned to four bytes).
struct TileParts {
    const dtMeshHeader* h = nullptr;
    const float* vert = nullptr;
    const dtPoly* poly = nullptr;
    const dtPolyDetail* detail = nullptr;
    const float* detail_vert = nullptr;
    const unsigned char* detail_tri = nullptr;
    const dtBVNode* node = nullptr;
    const dtOffMeshConnection* con = nullptr;
};

constexpr float kMaxCoordinate = 1e6f;  // m

std::size_t align4(std::size_t x) { return (x + 3) & ~std::size_t{3}; }
std::size_t n(int count) { return static_cast<std::size_t>(count); }

// The arrays' sizes in bytes, in their order.
struct TileSizes {
    std::size_t header, verts, polys, links, details, detail_verts, detail_tris, bv, off;
    std::size_t total() const { return header + verts + polys + links + details + detail_verts + detail_tris + bv + off; }
};

TileSizes sizes_of(const dtMeshHeader& h) {
    return {align4(sizeof(dtMeshHeader)),
            align4(sizeof(float) * 3 * n(h.vertCount)),
            align4(sizeof(dtPoly) * n(h.polyCount)),
            align4(sizeof(dtLink) * n(h.maxLinkCount)),
            align4(sizeof(dtPolyDetail) * n(h.detailMeshCount)),
            align4(sizeof(float) * 3 * n(h.detailVertCount)),
            align4(4 * n(h.detailTriCount)),
            align4(sizeof(dtBVNode) * n(h.bvNodeCount)),
            align4(sizeof(dtOffMeshConnection) * n(h.offMeshConCount))};
}

TileParts parts_of(const unsigned char* tile, const TileSizes& z) {
    TileParts t;
    t.h = reinterpret_cast<const dtMeshHeader*>(tile);
    const unsigned char* p = tile + z.header;
    t.vert = reinterpret_cast<const float*>(p);
    p += z.verts;
    t.poly = reinterpret_cast<const dtPoly*>(p);
    p += z.polys + z.links;
    t.detail = reinterpret_cast<const dtPolyDetail*>(p);
    p += z.details;
    t.detail_vert = reinterpret_cast<const float*>(p);
    p += z.detail_verts;
    t.detail_tri = p;
    p += z.detail_tris;
    t.node = reinterpret_cast<const dtBVNode*>(p);
    p += z.bv;
    t.con = reinterpret_cast<const dtOffMeshConnection*>(p);
    return t;
}

// Each check below answers what is wrong with the tile ("" when nothing is),
// written to follow "its tile ".

// A Detour tile of this version, the one tile of a surface, with counts in
// range that add up to `size`.
std::string header_fault(const dtMeshHeader& h, std::size_t size) {
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return "is not a Detour tile of this version";
    if (h.x != 0 || h.y != 0 || h.layer != 0) return "is not the one tile of a surface";
    for (int count : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                      h.detailTriCount, h.bvNodeCount, h.offMeshConCount, h.offMeshBase}) {
        if (count < 0 || count > (1 << 22)) return "has a count out of range";
    }
    if (h.offMeshBase > h.polyCount) return "has its off-mesh polygons past its polygons";
    if (sizes_of(h).total() != size) return "is not as long as its counts say";
    return {};
}

// Bounds: finite, ordered and of a size a course can have, so that the
// mesh's tile grid and its bounding-volume quantisation stay in range.
std::string bounds_fault(const dtMeshHeader& h) {
    if (!finite3(h.bmin) || !finite3(h.bmax) || !std::isfinite(h.bvQuantFactor) || !std::isfinite(h.walkableHeight) ||
        !std::isfinite(h.walkableRadius) || !std::isfinite(h.walkableClimb))
        return "has a bound or setting that is not a finite number";
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(h.bmin[i]) > kMaxCoordinate || std::fabs(h.bmax[i]) > kMaxCoordinate)
            return "has bounds past a million metres";
        if (h.bmax[i] < h.bmin[i] || (i != 1 && h.bmax[i] - h.bmin[i] < 0.01f)) return "has empty bounds";
        if (h.bvQuantFactor < 0 || h.bvQuantFactor * (h.bmax[i] - h.bmin[i]) > 65535.0f)
            return "has a bounding-volume scale past its 16 bits";
    }
    return {};
}

std::string vertex_fault(const TileParts& t) {
    const dtMeshHeader& h = *t.h;
    const float* vert = t.vert;
    for (int i = 0; i < h.vertCount; ++i)
        if (!finite3(vert + 3 * i) || std::fabs(vert[3 * i]) > kMaxCoordinate ||
            std::fabs(vert[3 * i + 1]) > kMaxCoordinate || std::fabs(vert[3 * i + 2]) > kMaxCoordinate)
            return "has a vertex that is not a finite number within a million metres";
    for (int i = 0; i < h.detailVertCount; ++i)
        if (!finite3(t.detail_vert + 3 * i)) return "has a detail vertex that is not a finite number";
    return {};
}

// A ground polygon's detail mesh: within the detail arrays, its triangles'
// corners within the polygon's and its own vertices, one of them on the
// polygon's edge.
std::string detail_fault(const TileParts& t, int i) {
    const dtMeshHeader& h = *t.h;
    const dtPoly& q = t.poly[i];
    if (i >= h.detailMeshCount) return "has a polygon without its detail mesh";
    const dtPolyDetail& d = t.detail[i];
    if (std::uint64_t{d.vertBase} + d.vertCount > n(h.detailVertCount) ||
        std::uint64_t{d.triBase} + d.triCount > n(h.detailTriCount))
        return "has a detail mesh past its detail vertices or triangles";
    bool on_edge = false;
    for (int k = 0; k < d.triCount; ++k) {
        const unsigned char* tri = t.detail_tri + 4 * (std::size_t{d.triBase} + k);
        for (int c = 0; c < 3; ++c)
            if (tri[c] >= q.vertCount + d.vertCount) return "has a detail triangle corner past its vertices";
        // Two bits of edge flags per corner; the low one marks the polygon's edge.
        if (tri[3] & (DT_DETAIL_EDGE_BOUNDARY | DT_DETAIL_EDGE_BOUNDARY << 2 | DT_DETAIL_EDGE_BOUNDARY << 4))
            on_edge = true;
    }
    // Detour's nearest point off a polygon is on the edges of its detail
    // triangles, taken for granted (with none it reads through a null pointer).
    if (!on_edge) return "has a polygon whose detail mesh has no triangle on its edges";
    return {};
}

// Every polygon of a known type in its place, its corners and neighbours
// within the tile, and each ground polygon with a whole detail mesh.
std::string polygon_fault(const TileParts& t) {
    const dtMeshHeader& h = *t.h;
    for (int i = 0; i < h.polyCount; ++i) {
        const dtPoly& q = t.poly[i];
        const bool offmesh = q.getType() == DT_POLYTYPE_OFFMESH_CONNECTION;
        if (q.getType() != DT_POLYTYPE_GROUND && !offmesh) return "has a polygon of an unknown type";
        if (offmesh != (i >= h.offMeshBase)) return "has an off-mesh polygon out of its place";
        if (offmesh ? q.vertCount != 2 : (q.vertCount < 3 || q.vertCount > DT_VERTS_PER_POLYGON))
            return "has a polygon of " + std::to_string(q.vertCount) + " corners";
        for (int j = 0; j < q.vertCount; ++j) {
            if (q.verts[j] >= h.vertCount) return "has a polygon corner past its vertices";
            const unsigned short nei = q.neis[j];
            if (nei != 0 && !(nei & DT_EXT_LINK) && nei - 1 >= h.polyCount)
                return "has a polygon neighbour past its polygons";
        }
        if (offmesh) continue;
        if (std::string fault = detail_fault(t, i); !fault.empty()) return fault;
    }
    return {};
}

// The ground polygons are convex, all wound alike, and each inner edge is
// shared with the neighbour it names, which names this one back over the
// same two corners: walks from polygon to polygon (ray casts, path
// corridors) then always move on and end. A polygon its own neighbour,
// or overlapping one, sent Detour's ray cast round for ever.
std::string walk_fault(const TileParts& t) {
    const dtMeshHeader& h = *t.h;
    const dtPoly* poly = t.poly;
    const float* vert = t.vert;
    for (int i = 0; i < h.offMeshBase; ++i) {
        const dtPoly& q = poly[i];
        float area = 0;
        for (int j = 0; j < q.vertCount; ++j) {
            const float* a = vert + 3 * q.verts[j];
            const float* b = vert + 3 * q.verts[(j + 1) % q.vertCount];
            const float* c = vert + 3 * q.verts[(j + 2) % q.vertCount];
            const float turn = (b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2]);
            if (turn > 1e-3f) return "has a polygon that is not convex or wound the other way";
            area += turn;
        }
        if (!(area < -1e-6f)) return "has a polygon without area";
        for (int j = 0; j < q.vertCount; ++j) {
            const unsigned short nei = q.neis[j];
            if (nei == 0 || (nei & DT_EXT_LINK)) continue;
            const int k = nei - 1;
            if (k == i) return "has a polygon that is its own neighbour";
            const dtPoly& other = poly[k];
            const unsigned short from = q.verts[j], to = q.verts[(j + 1) % q.vertCount];
            bool back = false;
            for (int e = 0; e < other.vertCount && !back; ++e)
                back = other.neis[e] == i + 1 && other.verts[e] == to && other.verts[(e + 1) % other.vertCount] == from;
            if (other.getType() != DT_POLYTYPE_GROUND || !back)
                return "has a polygon whose neighbour does not share that edge back";
        }
    }
    return {};
}

// Bounding-volume nodes and off-mesh links within the polygons.
std::string link_fault(const TileParts& t) {
    const dtMeshHeader& h = *t.h;
    for (int i = 0; i < h.bvNodeCount; ++i)
        if (t.node[i].i >= h.polyCount || t.node[i].i < -h.bvNodeCount)
            return "has a bounding-volume node past its polygons";
    for (int i = 0; i < h.offMeshConCount; ++i) {
        const dtOffMeshConnection& c = t.con[i];
        if (c.poly >= h.polyCount || t.poly[c.poly].getType() != DT_POLYTYPE_OFFMESH_CONNECTION)
            return "has an off-mesh link without its polygon";
        if (!finite3(c.pos) || !finite3(c.pos + 3) || !std::isfinite(c.rad))
            return "has an off-mesh link that is not a finite number";
    }
    return {};
}

}  // namespace

bool NavBakeCache::tile_is_whole(const unsigned char* data, std::size_t size, std::string& why) {
    if (size < sizeof(dtMeshHeader)) {
        why = "its tile is shorter than a tile header";
        return false;
    }
    // The tile is read in place, as Detour does; copied for alignment.
    std::vector<unsigned char> copy(data, data + size);
    const auto& h = *reinterpret_cast<const dtMeshHeader*>(copy.data());
    std::string fault = header_fault(h, size);
    if (fault.empty()) fault = bounds_fault(h);
    if (fault.empty()) {
        const TileParts t = parts_of(copy.data(), sizes_of(h));
        fault = vertex_fault(t);
        if (fault.empty()) fault = polygon_fault(t);
        if (fault.empty()) fault = walk_fault(t);
        if (fault.empty()) fault = link_fault(t);
    }
    if (fault.empty()) return true;
    why = "its tile " + fault;
    return false;
}

namespace navigation {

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

}  // namespace navigation
}  // namespace platform
