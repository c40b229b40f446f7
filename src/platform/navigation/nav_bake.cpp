// Recast's pipeline for one tile: the geometry voxelised at the surface's
// cell size, filtered for the agent, carved into regions and polygons, and
// packed as Detour tile data.
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>

#include "nav_bake.h"
#include "platform/navigation/nav_surface.h"

namespace platform {
namespace navigation {

namespace {

constexpr unsigned short kWalkFlag = 1;

// Recast's settings from the surface's, over the geometry's bounds; false
// with `error` when the grid would be too large.
bool bake_config(const NavGeometry& g, const NavSurface& s, rcConfig& cfg, std::string& error) {
    const int nv = static_cast<int>(g.vertices.size() / 3);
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
        return false;
    }
    return true;
}

// Walkable: facing up or down within the slope limit. Winding does not
// matter: on a solid the top face decides what a column's surface is.
std::vector<unsigned char> walkable_areas(const NavGeometry& g, const rcConfig& cfg) {
    const int nt = static_cast<int>(g.triangles.size() / 3);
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
    return areas;
}

// Recast's intermediate results, freed together.
struct Pipeline {
    rcHeightfield* solid = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* cset = rcAllocContourSet();
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    Pipeline() = default;
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

// The triangles rasterised, filtered for the agent and built into the
// polygon mesh and its detail mesh; false with `error` if a stage fails or
// nothing is walkable.
bool build_meshes(const NavGeometry& g, const std::vector<unsigned char>& areas, const rcConfig& cfg, Pipeline& p,
                  std::string& error) {
    const int nv = static_cast<int>(g.vertices.size() / 3);
    const int nt = static_cast<int>(g.triangles.size() / 3);
    rcContext ctx(false);
    if (!rcCreateHeightfield(&ctx, *p.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) ||
        !rcRasterizeTriangles(&ctx, g.vertices.data(), nv, g.triangles.data(), areas.data(), nt, *p.solid,
                              cfg.walkableClimb)) {
        error = "rasterising failed";
        return false;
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
        return false;
    }
    if (p.pmesh->npolys == 0) {
        error = "no walkable area (floors too small or too steep for the agent)";
        return false;
    }
    for (int i = 0; i < p.pmesh->npolys; ++i) p.pmesh->flags[i] = p.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
    return true;
}

// The meshes packed as Detour tile data (dtAlloc'ed), or null with `error`.
unsigned char* tile_data(const Pipeline& p, const rcConfig& cfg, const NavSurface& s, int& size, std::string& error) {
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

}  // namespace

unsigned char* bake_tile(const NavGeometry& g, const NavSurface& s, int& size, std::string& error) {
    size = 0;
    rcConfig cfg{};
    if (!bake_config(g, s, cfg, error)) return nullptr;
    const std::vector<unsigned char> areas = walkable_areas(g, cfg);
    Pipeline p;
    if (!build_meshes(g, areas, cfg, p, error)) return nullptr;
    return tile_data(p, cfg, s, size, error);
}

}  // namespace navigation
}  // namespace platform
