// Moves the scene's NavAgents over the NavSurfaces' meshes with one
// DetourCrowd per surface (steering, avoidance, separation).
//
// Each frame, in frame_update (after the components' frame ticks), with the
// frame's scaled delta; nothing moves while the delta is 0 (pause):
//   1. agents whose object was moved by a script since the last frame, or
//      that became live, are placed again on the surface that holds them;
//   2. targets are handed to the crowd (again when a target moves by more
//      than 0.1 m); agents with none are stopped dead;
//   3. every crowd is updated;
//   4. each agent's object is put where the crowd moved it (on the ground
//      the physics world finds just below, as the mesh's heights are
//      voxel tops) and turned towards its direction of travel.
// Agents and surfaces register themselves when they become live / are baked;
// the system keeps handles, never raw pointers, and walks them in the order
// they registered, so runs repeat exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/refs.h"
#include "platform/core/scene.h"

namespace platform {

class NavAgent;
class NavSurface;
class PhysicsWorld;

class NavigationSystem : public SceneSystem {
public:
    static constexpr int kMaxAgentsPerSurface = 64;
    static constexpr float kMaxAgentRadius = 2.0f;  // m

    // `cache_dir`: where NavSurfaces keep their cached bakes ("": no cache).
    explicit NavigationSystem(std::string cache_dir = default_cache_dir());
    ~NavigationSystem() override;
    // The folder the build bakes every course into (navcache/ in the build
    // tree), or the folder named by the environment variable
    // RAGDOLL_RUSH_NAVCACHE when it is set (set but empty: no cache). The
    // engine's tests set it so that their scenes never write among the game's bakes.
    static std::string default_cache_dir();
    const std::string& cache_dir() const { return cache_dir_; }
    void set_cache_dir(std::string dir) { cache_dir_ = std::move(dir); }

    void frame_update(Scene& scene, float dt) override;

    // The surface an agent is on (nullptr when it is not on a mesh).
    NavSurface* surface_of(const NavAgent& agent) const;

    // Registration, called by NavSurface and NavAgent.
    void add_surface(NavSurface& surface);
    void remove_surface(NavSurface& surface);
    void surface_changed(NavSurface& surface);  // a new bake is coming: agents are placed again
    void add_agent(NavAgent& agent);
    void remove_agent(NavAgent& agent);

private:
    struct Crowd;
    struct Agent;
    Crowd* crowd_for(NavSurface& surface);
    void drop_crowd(NavSurface& surface);
    void unplace(Agent& a);
    bool place(Agent& a);
    void sync_params(Agent& a);
    void sync_target(Agent& a);
    void write_back(Agent& a, float dt, PhysicsWorld* physics);

    std::string cache_dir_;
    std::vector<Ref<NavSurface>> surfaces_;
    std::vector<std::unique_ptr<Crowd>> crowds_;
    std::vector<std::unique_ptr<Agent>> agents_;
    std::uint64_t surfaces_version_ = 0;  // bumped when surfaces come or go
};

}  // namespace platform
