/*
 * Moves agents over baked navigation surfaces by running one Detour crowd per surface and copying
 * the results to scene objects. Surfaces and agents register first; the frame update then places
 * unplaced agents, hands their settings and targets to the crowds, steps the crowds, and writes
 * positions, turning and remaining distance back. Placement is lazy: dropping a crowd merely
 * detaches its agents, and the next frame finds them a surface again. A version counter, raised
 * when surfaces are added, changed or removed, tells agents that failed to find a mesh that
 * another try is worthwhile.
 */
#include "platform/navigation/navigation_system.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/services/debug_log.h"
#include "platform/navigation/nav_agent.h"
#include "platform/navigation/nav_surface.h"
#include "platform/physics/physics_world.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

#ifndef RR_NAVCACHE_DIR
#define RR_NAVCACHE_DIR "navcache"
#endif

namespace platform {

namespace {

// Measured from where the target stood at the last request, not from the previous frame, so slow
// drift adds up: at 0.04 m a frame the path is asked again on the third frame, at 0.12 m.
constexpr float kRetargetDistance = 0.1f;  // m a target moves before the path is asked again
constexpr float kMovedByScript = 1e-3f;    // m between frames that counts as a teleport
// Nearest-polygon searches, widening: first close by, then a little farther.
constexpr float kSearchNear[3] = {2, 4, 2};
// Detour takes these as half extents, so the far box spans 20 by 40 by 20 m around the point.
constexpr float kSearchFar[3] = {10, 20, 10};

Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }

// Distance from `p` to the box, 0 inside. The box reaches a little below the
// lowest floor and an agent's height above the top.
float distance_to_bounds(const NavSurface& s, const Vec3& p) {
    const Vec3 lo = s.bounds_min() - Vec3{0, 1.0f, 0};
    const Vec3 hi = s.bounds_max() + Vec3{0, s.agent_height + 1.0f, 0};
    const float dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
    const float dy = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
    const float dz = std::max({lo.z - p.z, 0.0f, p.z - hi.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool nearest_poly(const NavSurface& s, const Vec3& p, dtPolyRef& ref, Vec3& out) {
    dtNavMeshQuery* q = s.query();
    if (!q) return false;
    dtQueryFilter filter;
    const float c[3] = {p.x, p.y, p.z};
    float r[3];
    // Trying the small box first keeps the common case cheap. Detour reports success with a zero
    // reference when the box holds no polygon, so the status alone doesn't prove a hit.
    for (const float* ext : {kSearchNear, kSearchFar}) {
        ref = 0;
        if (dtStatusSucceed(q->findNearestPoly(c, ext, &filter, &ref, r)) && ref) {
            out = vec(r);
            return true;
        }
    }
    return false;
}

}  // namespace

// Pairs a Detour crowd with its surface. Agents hold raw pointers to this struct, so they must be
// detached before it is destroyed.
struct NavigationSystem::Crowd {
    Ref<NavSurface> surface;
    // Plain address for comparing, usable even when the reference above has become null. It is
    // never dereferenced.
    const NavSurface* key = nullptr;
    dtCrowd* crowd = nullptr;
    // Raised by placing and lowered by unplacing; a crowd at zero is not stepped.
    int members = 0;
    ~Crowd() { dtFreeCrowd(crowd); }
};

// Per-agent bookkeeping. A null crowd means unplaced, and the frame update then tries to place the
// agent.
struct NavigationSystem::Agent {
    Ref<NavAgent> ref;
    const NavAgent* key = nullptr;
    Crowd* crowd = nullptr;
    int idx = -1;
    // Compared with the object's position next frame; a larger gap means something else moved the
    // object.
    Vec3 written{};           // object position the system last set
    Vec3 goal{};              // target position last handed to the crowd (snapped)
    // Kept apart from the snapped goal because a target can hover well off the mesh; comparing it
    // with the snapped point would look like constant movement.
    Vec3 goal_source{};       // the target transform's position then
    bool has_goal = false;
    bool arrived = false;
    // A placement that found no mesh is tried again only when something changed.
    bool placement_failed = false;
    Vec3 failed_at{};
    std::uint64_t failed_version = 0;
};

NavigationSystem::NavigationSystem(std::string cache_dir) : cache_dir_(std::move(cache_dir)) {}
NavigationSystem::~NavigationSystem() = default;

std::string NavigationSystem::default_cache_dir() {
    // An unset variable falls through to the directory compiled in.
    if (const char* dir = std::getenv("RAGDOLL_RUSH_NAVCACHE")) return dir;  // "" turns the cache off
    return RR_NAVCACHE_DIR;
}

// --- Registration -----------------------------------------------------------

void NavigationSystem::add_surface(NavSurface& surface) {
    // A repeated registration returns before the version is raised, so it triggers no new
    // placement attempts.
    for (auto& s : surfaces_)
        if (s.get() == &surface) return;
    surfaces_.emplace_back(&surface);
    ++surfaces_version_;
}

void NavigationSystem::surface_changed(NavSurface& surface) {
    // The crowd was initialised with the surface's earlier mesh, so it can't be kept. Its agents
    // are placed again on the next frame that runs.
    drop_crowd(surface);
    ++surfaces_version_;
}

void NavigationSystem::remove_surface(NavSurface& surface) {
    drop_crowd(surface);
    // Also sweeps out entries whose surface is already gone.
    surfaces_.erase(std::remove_if(surfaces_.begin(), surfaces_.end(),
                                   [&](const Ref<NavSurface>& s) { return !s || s.get() == &surface; }),
                    surfaces_.end());
    ++surfaces_version_;
}

void NavigationSystem::add_agent(NavAgent& agent) {
    for (auto& a : agents_)
        if (a->key == &agent) return;
    auto a = std::make_unique<Agent>();
    a->ref = Ref<NavAgent>(&agent);
    a->key = &agent;
    agents_.push_back(std::move(a));
}

void NavigationSystem::remove_agent(NavAgent& agent) {
    for (auto it = agents_.begin(); it != agents_.end(); ++it) {
        if ((*it)->key != &agent) continue;
        // Must come before the erase, while the record still knows which crowd slot to free.
        unplace(**it);
        agents_.erase(it);
        return;
    }
}

// Null both for an unregistered agent and for one that has no place on a mesh.
NavSurface* NavigationSystem::surface_of(const NavAgent& agent) const {
    for (auto& a : agents_)
        if (a->key == &agent) return a->crowd ? a->crowd->surface.get() : nullptr;
    return nullptr;
}

// --- Crowds -----------------------------------------------------------------

NavigationSystem::Crowd* NavigationSystem::crowd_for(NavSurface& surface) {
    // The live reference is checked as well as the address, since a new surface could be allocated
    // where a destroyed one used to be.
    for (auto& c : crowds_)
        if (c->key == &surface && c->surface) return c.get();
    auto c = std::make_unique<Crowd>();
    c->surface = Ref<NavSurface>(&surface);
    c->key = &surface;
    c->crowd = dtAllocCrowd();
    // On failure the crowd was not yet stored, so the local owner frees it and the caller treats
    // the placement as failed.
    if (!c->crowd || !c->crowd->init(kMaxAgentsPerSurface, kMaxAgentRadius, surface.navmesh())) return nullptr;
    // Avoidance quality presets, low to high; agents use 2.
    dtObstacleAvoidanceParams p;
    // Starts from Detour's own preset 0, so the fields not set below keep its values.
    std::memcpy(&p, c->crowd->getObstacleAvoidanceParams(0), sizeof p);
    const unsigned char presets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i) {
        p.velBias = 0.5f;
        p.adaptiveDivs = presets[i][0];
        p.adaptiveRings = presets[i][1];
        p.adaptiveDepth = presets[i][2];
        c->crowd->setObstacleAvoidanceParams(i, &p);
    }
    crowds_.push_back(std::move(c));
    return crowds_.back().get();
}

void NavigationSystem::drop_crowd(NavSurface& surface) {
    // Detaching comes first, otherwise agents would be left holding pointers into the freed crowd.
    // No slots are removed one by one because the whole crowd goes.
    for (auto& a : agents_) {
        if (a->crowd && a->crowd->key == &surface) {
            a->crowd = nullptr;  // the crowd goes below; its agents go with it
            a->idx = -1;
        }
    }
    crowds_.erase(std::remove_if(crowds_.begin(), crowds_.end(),
                                 [&](const std::unique_ptr<Crowd>& c) { return c->key == &surface; }),
                  crowds_.end());
}

// --- Agents -----------------------------------------------------------------

namespace {
dtCrowdAgentParams params_of(const NavAgent& n) {
    dtCrowdAgentParams p{};
    // The upper limit matches the radius the crowd was initialised with, which Detour uses to size
    // its searches.
    p.radius = clampf(n.radius, 0.05f, NavigationSystem::kMaxAgentRadius);
    p.height = std::max(n.height, 0.1f);
    p.maxAcceleration = std::max(n.acceleration, 0.0f);
    p.maxSpeed = std::max(n.speed, 0.0f);
    // Ranges grow with the agent: a radius of 0.5 looks 6 m around for neighbours and 15 m ahead
    // when shortening its path.
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    // Index into the presets filled in when the crowd is created, here the one with 7 divisions, 2
    // rings and depth 3.
    p.obstacleAvoidanceType = 2;
    p.queryFilterType = 0;
    return p;
}

// Clearing the target alone would leave the velocity in place and let the agent coast, so the
// actual, planned and desired velocities are zeroed too.
void stop_dead(dtCrowd& crowd, int idx) {
    crowd.resetMoveTarget(idx);
    if (dtCrowdAgent* ag = crowd.getEditableAgent(idx)) {
        std::fill(std::begin(ag->vel), std::end(ag->vel), 0.0f);
        std::fill(std::begin(ag->nvel), std::end(ag->nvel), 0.0f);
        std::fill(std::begin(ag->dvel), std::end(ag->dvel), 0.0f);
    }
}
}  // namespace

void NavigationSystem::unplace(Agent& a) {
    if (a.crowd && a.idx >= 0) {
        a.crowd->crowd->removeAgent(a.idx);
        --a.crowd->members;
    }
    a.crowd = nullptr;
    a.idx = -1;
    a.has_goal = false;
    a.arrived = false;
    // The component may already be gone, in which case just the record is reset.
    if (NavAgent* n = a.ref.get()) {
        n->on_mesh_ = false;
        n->velocity_ = {};
    }
}

// Picks a surface, snaps the feet to it and takes a crowd slot. Returns false if any step fails,
// and remembers where and at which surface version, so a waiting agent doesn't search or log every
// frame.
bool NavigationSystem::place(Agent& a) {
    NavAgent& n = *a.ref;
    // The object's origin sits base_offset above the feet, and the mesh is searched from the feet.
    const Vec3 feet = n.object().position() - Vec3{0, n.base_offset, 0};
    if (a.placement_failed && a.failed_version == surfaces_version_ && distance(a.failed_at, feet) < kMovedByScript)
        return false;

    // The surface whose bounds hold the agent, else the nearest; live ones first.
    NavSurface* best = nullptr;
    float best_d = std::numeric_limits<float>::max();
    bool best_live = false;
    for (auto& s : surfaces_) {
        NavSurface* surf = s.get();
        if (!surf || !surf->baked()) continue;
        const bool live = surf->live();
        const float d = distance_to_bounds(*surf, feet);
        // Liveness outranks distance: a live surface 50 m away beats a non-live one that contains
        // the agent. Distance decides between equals, and the first one found wins a tie.
        if (!best || (live && !best_live) || (live == best_live && d < best_d)) {
            best = surf;
            best_d = d;
            best_live = live;
        }
    }
    dtPolyRef ref = 0;
    Vec3 snapped;
    // Just the winning surface is searched; if it has no polygon near the feet, the next best is
    // not tried. The crowd is created after the search succeeds, so a miss allocates nothing.
    Crowd* crowd = best && nearest_poly(*best, feet, ref, snapped) ? crowd_for(*best) : nullptr;
    int idx = -1;
    if (crowd) {
        const dtCrowdAgentParams p = params_of(n);
        const float pos[3] = {snapped.x, snapped.y, snapped.z};
        idx = crowd->crowd->addAgent(pos, &p);
        if (idx < 0) {
            if (auto* log = n.services().log)
                log->write("NavAgent '" + n.object().path() + "': the surface '" + best->object().path() +
                           "' already moves " + std::to_string(kMaxAgentsPerSurface) + " agents");
        }
    }
    if (idx < 0) {
        a.placement_failed = true;
        a.failed_at = feet;
        a.failed_version = surfaces_version_;
        return false;
    }
    a.placement_failed = false;
    a.crowd = crowd;
    a.idx = idx;
    ++crowd->members;
    a.has_goal = false;
    a.arrived = false;
    a.written = n.object().position();
    // A fresh crowd slot has no target, so this makes the following target sync ask for a path
    // even if the target never moved.
    n.target_changed = true;
    n.on_mesh_ = true;
    return true;
}

void NavigationSystem::sync_params(Agent& a) {
    const NavAgent& n = *a.ref;
    const dtCrowdAgent* ag = a.crowd->crowd->getAgent(a.idx);
    const dtCrowdAgentParams want = params_of(n);
    const dtCrowdAgentParams& have = ag->params;
    // Compares against clamped values, so a radius of 0.01 matches the stored 0.05 and causes no
    // update each frame. The other parameters are constant or follow from the radius.
    if (have.radius != want.radius || have.height != want.height || have.maxSpeed != want.maxSpeed ||
        have.maxAcceleration != want.maxAcceleration)
        a.crowd->crowd->updateAgentParameters(a.idx, &want);
}

void NavigationSystem::sync_target(Agent& a) {
    NavAgent& n = *a.ref;
    dtCrowd& crowd = *a.crowd->crowd;
    SceneObject* target = n.target().get();
    if (!target) {
        // Stops once, when the target goes away, rather than on each idle frame.
        if (n.target_changed || a.has_goal) stop_dead(crowd, a.idx);
        a.has_goal = false;
        a.arrived = false;
        n.target_changed = false;
        n.remaining_ = 0;
        return;
    }
    const Vec3 source = target->position();
    const Vec3 feet = vec(crowd.getAgent(a.idx)->npos);
    bool ask = n.target_changed || !a.has_goal || distance(source, a.goal_source) > kRetargetDistance;
    // Pushed away after arriving: walk back.
    if (!ask && a.arrived && distance(feet, a.goal) > n.stopping_distance + std::max(0.3f, n.radius)) ask = true;
    n.target_changed = false;
    if (!ask) return;
    a.goal_source = source;
    a.has_goal = true;
    a.arrived = false;
    dtPolyRef ref = 0;
    Vec3 goal;
    if (!nearest_poly(*a.crowd->surface, source, ref, goal)) {
        // The target is nowhere near the mesh: stand and wait for it to move.
        stop_dead(crowd, a.idx);
        // Using its own feet as an already reached goal gives a remaining distance near zero and
        // prevents a new request until the target moves or the agent is pushed away.
        a.goal = feet;
        a.arrived = true;
        return;
    }
    a.goal = goal;
    const float pos[3] = {goal.x, goal.y, goal.z};
    crowd.requestMoveTarget(a.idx, ref, pos);
}

void NavigationSystem::write_back(Agent& a, float dt, PhysicsWorld* physics) {
    NavAgent& n = *a.ref;
    dtCrowd& crowd = *a.crowd->crowd;
    const dtCrowdAgent* ag = crowd.getAgent(a.idx);
    const Vec3 feet = vec(ag->npos);

    // Runs after the crowd step, so arrival is judged on this frame's position.
    if (a.has_goal && !a.arrived) {
        // Along the corridor's corners, then straight on to the goal.
        float left = 0;
        Vec3 at = feet;
        bool reached_end = false;
        // Corners count just while the path is valid; during a pending request the straight line
        // to the goal stands in.
        if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
            for (int i = 0; i < ag->ncorners; ++i) {
                const Vec3 c = vec(&ag->cornerVerts[3 * i]);
                left += distance(at, c);
                at = c;
                if (ag->cornerFlags[i] & DT_STRAIGHTPATH_END) reached_end = true;
            }
        }
        // Detour keeps a few corners at a time, so a long path may not show its end yet. With one
        // corner 3 m away and the goal 4 m beyond it, the result is 7.
        if (!reached_end) left += distance(at, a.goal);
        n.remaining_ = left;
        if (left <= std::max(n.stopping_distance, 0.01f)) {
            stop_dead(crowd, a.idx);
            a.arrived = true;
        }
    }
    if (a.has_goal && a.arrived) n.remaining_ = distance(feet, a.goal);

    SceneObject& o = n.object();
    // The mesh's heights are voxel tops, up to a cell above the ground: stand
    // on the ground itself where the physics world has it close below.
    Vec3 ground = feet;
    if (physics) {
        // A cell height of 0.2 casts from 0.5 m above the feet to 0.5 m below.
        const float reach = 2.5f * a.crowd->surface->cell_height;
        QueryFilter filter;
        filter.ignore = &o;
        // Keeps agents from stepping up onto loose bodies; their own object is ignored for the
        // same reason.
        filter.hit_dynamic = false;
        // Only the height is taken, and the crowd's own position is left alone, so the correction
        // doesn't feed back into steering.
        if (auto hit = physics->raycast_point(feet + Vec3{0, reach, 0}, feet - Vec3{0, reach, 0}, filter))
            ground.y = hit->y;
    }
    o.set_position(ground + Vec3{0, n.base_offset, 0});
    const Vec3 v = vec(ag->vel);
    n.velocity_ = v;
    const float flat = std::sqrt(v.x * v.x + v.z * v.z);
    // Below this speed the direction is mostly noise, so the object keeps its facing.
    if (flat > 0.05f) {
        const Vec3 f = o.forward();
        const float yaw = yaw_degrees(f);
        const float want = yaw_degrees(v);
        // Wrapping picks the short way round: from 170 to -170 the raw difference is -340, the
        // turn 20. At 180 degrees a second and a dt of 0.02, this frame turns 3.6.
        const float turn = wrap180(want - yaw);
        const float step = std::max(n.angular_speed, 0.0f) * dt;
        const float next = std::fabs(turn) <= step ? want : yaw + (turn > 0 ? step : -step);
        o.set_rotation(Quat::axis_angle({0, 1, 0}, next));
    }
    // Read back after the move, so the next frame compares against what the object really holds.
    a.written = o.position();
}

// --- The frame --------------------------------------------------------------

void NavigationSystem::frame_update(Scene& scene, float dt) {
    if (dt <= 0) return;  // paused: agents hold still and keep their velocity for later
    // Agents whose component has gone (they unregister themselves; this is a guard).
    agents_.erase(std::remove_if(agents_.begin(), agents_.end(),
                                 [](const std::unique_ptr<Agent>& a) { return !a->ref; }),
                  agents_.end());

    // Every agent is synced before any crowd is stepped, because one step moves all of a crowd's
    // agents together and they avoid each other.
    for (auto& ap : agents_) {
        Agent& a = *ap;
        NavAgent& n = *a.ref;
        // Unplacing clears the crowd, so the checks below skip it and the agent can be placed
        // again within this same frame.
        if (a.crowd && !a.crowd->surface) unplace(a);
        if (a.crowd && distance(n.object().position(), a.written) > kMovedByScript) unplace(a);  // teleported
        if (!a.crowd && !place(a)) continue;
        sync_params(a);
        sync_target(a);
    }
    for (auto& c : crowds_)
        if (c->members > 0) c->crowd->update(dt, nullptr);
    PhysicsWorld* physics = PhysicsWorld::of(scene);
    for (auto& ap : agents_)
        if (ap->crowd) write_back(*ap, dt, physics);
}

}  // namespace platform
