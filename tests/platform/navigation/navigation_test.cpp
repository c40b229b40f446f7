/*
 * Builds small courses of colliders in a test world, bakes a walkable mesh over them, and checks
 * how agents move on it, what goes into the bake and when a stored bake is read back. A typical
 * case sets the cache folder, puts a surface on a root with colliders under it, builds the root,
 * then adds agents and steps the world. The folder has to be set before the build, because the
 * build itself bakes or loads. Agents are looked at after a step, while paths, counts and rebakes
 * are asked of the surface directly. The disk cases share a fixture that clears its folder around
 * each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/navigation/nav_agent.h"
#include "platform/navigation/nav_surface.h"
#include "platform/navigation/navigation_system.h"
#include "platform/physics/rigid_body.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

// No test bakes into the game's assets/navcache: scenes made by the tests (and
// game runs they start) keep no cache unless a test names a folder. An
// explicit setting from outside is kept.
const bool kNoSharedNavCache = [] {
    ::setenv("RAGDOLL_RUSH_NAVCACHE", "", 0);
    // The value only gives the call a place to run: initialising a namespace constant sets the
    // variable before test bodies make their scenes.
    return true;
}();

// The position is the box's centre, so a floor 1 m thick at y = -0.5 has its top at y = 0. Nothing
// is built here; the caller builds the root once its children are in place.
SceneObject& box(TestWorld& w, SceneObject* parent, const std::string& name, const Vec3& pos, const Vec3& size) {
    SceneObject& o = w.object(name, parent);
    o.set_local_position(pos);
    w.add<BoxCollider>(o).size = size;
    return o;
}

// Ignores height, so an agent's small offset above or below the mesh does not count as distance
// from its goal.
float flat_distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A 30 x 12 m floor (top at y = 0) with a wall across it at x = 0 that leaves a
// 3 m gap at the +Z side.
struct WalledCourse {
    // Owns the scene and its objects; the pointers below are valid only while it lives. It is
    // declared first because the constructor reaches the scene through it.
    TestWorld w;
    SceneObject* root = nullptr;
    NavSurface* surface = nullptr;

    // The wall is 9 m long and centred at z = -1.5, so it covers z = -6 to 3 of a floor reaching z
    // = 6. It is 0.5 m thick, x = -0.25 to 0.25. The folder is set first since the build at the
    // end already uses it.
    explicit WalledCourse(bool with_wall = true, std::string cache_dir = "") {
        nav().set_cache_dir(std::move(cache_dir));
        root = &w.object("Course");
        surface = &w.add<NavSurface>(*root);
        box(w, root, "Floor", {0, -0.5f, 0}, {30, 1, 12});
        if (with_wall) box(w, root, "Wall", {0, 1, -1.5f}, {0.5f, 2, 9});
        w.build(*root);
    }
    NavigationSystem& nav() { return *w.scene->system<NavigationSystem>(); }

    // The agent's object has no parent, so it stays outside the course's hierarchy. Its position
    // is set before the build, and tests step the world before they expect it on the mesh.
    NavAgent& agent(const std::string& name, const Vec3& at) {
        SceneObject& o = w.object(name);
        o.set_position(at);
        NavAgent& a = w.add<NavAgent>(o);
        w.build(o);
        return a;
    }
    // A bare object without a collider: it serves as a target and puts nothing in an agent's way.
    SceneObject& point(const std::string& name, const Vec3& at) {
        SceneObject& o = w.object(name);
        o.set_position(at);
        w.build(o);
        return o;
    }
};

// Start and goal both lie at z = -1, where the wall stands, so the straight line is blocked and
// the agent has to go round by the gap.
TEST(Navigation, RacerReachesTargetAroundWall) {
    WalledCourse c;
    ASSERT_TRUE(c.surface->baked());
    NavAgent& a = c.agent("Racer", {-8, 0, -1});
    SceneObject& goal = c.point("Goal", {8, 0, -1});
    a.set_target(goal);
    bool went_through_wall = false;
    // Ends early on arrival, or gives up after 1200 steps. It stops at 0.2 m while the check below
    // allows 0.3 m, which leaves room for the last bit of movement.
    for (int i = 0; i < 60 * 20 && flat_distance(a.object().position(), goal.position()) > 0.2f; ++i) {
        c.w.step();
        const Vec3 p = a.object().position();
        // These are the wall's own limits: half its thickness in x and its end at z = 3. The
        // agent's centre must not be inside them after a step.
        if (std::fabs(p.x) < 0.25f && p.z < 3.0f) went_through_wall = true;
    }
    EXPECT_FALSE(went_through_wall);
    EXPECT_LT(flat_distance(a.object().position(), goal.position()), 0.3f);
    EXPECT_NEAR(a.object().position().y, 0.0f, 0.15f);
    EXPECT_TRUE(a.on_mesh());
    EXPECT_EQ(c.nav().surface_of(a), c.surface);
    // Arrived: it stops there.
    c.w.step_seconds(1);
    EXPECT_LT(flat_distance(a.object().position(), goal.position()), 0.3f);
    EXPECT_LT(length(a.velocity()), 0.05f);
}

TEST(Navigation, NoTargetStandsStillAndClearingStopsDead) {
    WalledCourse c;
    NavAgent& a = c.agent("Racer", {-8, 0, 2});
    const Vec3 start = a.object().position();
    c.w.step_seconds(2);
    EXPECT_LT(distance(a.object().position(), start), 0.05f);
    // Exact zero, not a tolerance: an agent without a target must have no leftover drift.
    EXPECT_EQ(length(a.velocity()), 0.0f);
    EXPECT_EQ(a.remaining_distance(), 0.0f);

    SceneObject& goal = c.point("Goal", {-8, 0, -4});
    a.set_target(goal);
    c.w.step_seconds(0.5f);
    // Proves that the agent was really moving, so that the zero speed after clearing means
    // something.
    EXPECT_GT(length(a.velocity()), 1.0f);
    EXPECT_GT(a.remaining_distance(), 0.5f);
    a.clear_target();
    c.w.step();
    // A single step after clearing has to be enough; slowing down gradually would fail here.
    EXPECT_EQ(length(a.velocity()), 0.0f);
    const Vec3 stopped = a.object().position();
    c.w.step_seconds(1);
    EXPECT_LT(distance(a.object().position(), stopped), 0.01f);
}

// Both run along z = 0 in opposite directions and swap ends, so each has to give way for the other
// to arrive.
TEST(Navigation, RacersHeadingThroughEachOtherDoNotOverlap) {
    WalledCourse c(false);
    NavAgent& a = c.agent("A", {-6, 0, 0});
    NavAgent& b = c.agent("B", {6, 0, 0});
    SceneObject& ga = c.point("GoalA", {6, 0, 0});
    SceneObject& gb = c.point("GoalB", {-6, 0, 0});
    a.set_target(ga);
    b.set_target(gb);
    // Starts above the 12 m between them, so the first step already replaces it.
    float closest = 100;
    for (int i = 0; i < 60 * 10; ++i) {
        c.w.step();
        closest = std::min(closest, flat_distance(a.object().position(), b.object().position()));
    }
    // Two radii of 0.4 m; the crowd may squeeze them a few centimetres.
    EXPECT_GT(closest, 0.7f);
    EXPECT_LT(flat_distance(a.object().position(), ga.position()), 0.3f);
    EXPECT_LT(flat_distance(b.object().position(), gb.position()), 0.3f);
}

// The stander has no target and stands right on the runner's line. The runner must neither pass
// through it nor be held up by it.
TEST(Navigation, MovingRacerPushesStandingOneAside) {
    WalledCourse c(false);
    NavAgent& runner = c.agent("Runner", {-6, 0, 0});
    NavAgent& stander = c.agent("Stander", {0, 0, 0});
    SceneObject& goal = c.point("Goal", {6, 0, 0});
    runner.set_target(goal);
    float closest = 100;
    for (int i = 0; i < 60 * 8; ++i) {
        c.w.step();
        closest = std::min(closest, flat_distance(runner.object().position(), stander.object().position()));
    }
    EXPECT_GT(closest, 0.7f);
    EXPECT_LT(flat_distance(runner.object().position(), goal.position()), 0.3f);
}

TEST(Navigation, TeleportedAgentIsPlacedAgainWhereItWasPut) {
    WalledCourse c;
    NavAgent& a = c.agent("Racer", {-8, 0, -3});
    SceneObject& goal = c.point("Goal", {-8, 0, 4});
    a.set_target(goal);
    c.w.step_seconds(1);
    // Moves the object directly, behind the navigation's back. The next step has to take up this
    // position and not write the old one back. The spot is across the wall from the goal, so the
    // route must be planned afresh too.
    a.object().set_position({10, 0.5f, -4});  // a spawn point a little above the floor
    c.w.step();
    const Vec3 p = a.object().position();
    // The tolerance leaves room for the distance run in that one step, as the target is still set.
    EXPECT_LT(flat_distance(p, {10, 0, -4}), 0.2f);
    EXPECT_NEAR(p.y, 0.0f, 0.15f);
    // It carries on to its target from there, round the wall.
    c.w.step_seconds(15);
    EXPECT_LT(flat_distance(a.object().position(), goal.position()), 0.3f);
}

TEST(Navigation, PauseFreezesAgentsAndResumeGoesOn) {
    WalledCourse c;
    NavAgent& a = c.agent("Racer", {-8, 0, -3});
    SceneObject& goal = c.point("Goal", {-8, 0, 4});
    a.set_target(goal);
    c.w.step_seconds(0.5f);
    c.w.scene->clock().time_scale = 0;
    const Vec3 held = a.object().position();
    c.w.step_seconds(1);
    // Exact equality holds because at time scale 0 the steps go on but must not move the agent at
    // all.
    EXPECT_EQ(a.object().position(), held);
    c.w.scene->clock().time_scale = 1;
    c.w.step_seconds(0.5f);
    EXPECT_GT(distance(a.object().position(), held), 0.5f);
}

TEST(Navigation, AgentFacesItsDirectionOfTravel) {
    WalledCourse c(false);
    NavAgent& a = c.agent("Racer", {0, 0, 0});
    // Set after the build but before the first step. The mesh is at y = 0, so the origin should
    // ride at y = 1, as checked at the end.
    a.base_offset = 1.0f;  // origin at the body's middle
    SceneObject& goal = c.point("Goal", {-10, 0, 0});
    a.set_target(goal);
    c.w.step_seconds(1);
    const Vec3 f = a.object().forward();
    // Forward has to be within about 18 degrees of -X, since cos 18 is about 0.95. The goal is 10
    // m off, so the agent has a direction of travel to face.
    EXPECT_LT(f.x, -0.95f);
    EXPECT_NEAR(a.object().position().y, 1.0f, 0.15f);
}

TEST(Navigation, HiddenAgentLeavesTheCrowdAndRejoinsWhereItIsShown) {
    WalledCourse c(false);
    NavAgent& a = c.agent("Racer", {-5, 0, 0});
    c.w.step();
    ASSERT_TRUE(a.on_mesh());
    a.object().set_active(false);
    // No step in between: hiding has to take the agent off the mesh at once.
    EXPECT_FALSE(a.on_mesh());
    EXPECT_EQ(c.nav().surface_of(a), nullptr);
    // Moved while hidden, so on return it must join here and not at the place it left.
    a.object().set_position({5, 0, 3});
    a.object().set_active(true);
    c.w.step();
    EXPECT_TRUE(a.on_mesh());
    EXPECT_LT(flat_distance(a.object().position(), {5, 0, 3}), 0.05f);
}

// The floors are 20 m wide and 100 m apart, covering x = -10 to 10 and x = 90 to 110. An agent
// should belong to the one it stands on, and to none when both are far off.
TEST(Navigation, AgentBelongsToTheSurfaceThatHoldsIt) {
    TestWorld w;
    w.scene->system<NavigationSystem>()->set_cache_dir("");
    NavSurface* surfaces[2];
    for (int i = 0; i < 2; ++i) {
        SceneObject& root = w.object("Course" + std::to_string(i));
        root.set_position({i * 100.0f, 0, 0});
        root.set_active(false);  // course roots are hidden at load
        surfaces[i] = &w.add<NavSurface>(root);
        box(w, &root, "Floor", {0, -0.5f, 0}, {20, 1, 20});
        w.build(root);
        ASSERT_TRUE(surfaces[i]->baked()) << i;
    }
    NavAgent* agents[3];
    // The third spot, x = 60, is 30 m from the second floor's edge and 50 m from the first's, so
    // being nearest alone must not be enough.
    const Vec3 spots[3] = {{2, 0, 0}, {101, 0, 3}, {60, 0, 0}};  // the last is nearer the second
    for (int i = 0; i < 3; ++i) {
        SceneObject& o = w.object("Racer" + std::to_string(i));
        o.set_position(spots[i]);
        agents[i] = &w.add<NavAgent>(o);
        w.build(o);
    }
    w.step();
    auto* nav = w.scene->system<NavigationSystem>();
    EXPECT_EQ(nav->surface_of(*agents[0]), surfaces[0]);
    EXPECT_EQ(nav->surface_of(*agents[1]), surfaces[1]);
    // Too far from any mesh to be placed: it stays where it is.
    EXPECT_EQ(nav->surface_of(*agents[2]), nullptr);
    EXPECT_EQ(agents[2]->object().position(), spots[2]);
    // 1 m inside the edge at x = 90. An agent that found no surface earlier has to be tried again
    // once it is moved.
    agents[2]->object().set_position({91, 0, 0});  // near the second course's edge
    w.step();
    EXPECT_EQ(nav->surface_of(*agents[2]), surfaces[1]);
}

// Each child differs from a plain solid box in one way, so the triangle total shows which kinds
// were taken in.
TEST(Navigation, BakeTakesStaticSolidBoxesAndMeshesOnly) {
    TestWorld w;
    w.scene->system<NavigationSystem>()->set_cache_dir("");
    SceneObject& root = w.object("Course");
    root.set_active(false);
    NavSurface& s = w.add<NavSurface>(root);
    box(w, &root, "Floor", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject& hidden = box(w, &root, "HiddenBlock", {5, 0.5f, 5}, {1, 1, 1});
    // An inactive object still counts towards the bake, whereas a disabled collider, as on "Off"
    // below, does not.
    hidden.set_active(false);
    box(w, &root, "Trigger", {0, 1, 0}, {2, 2, 2}).get<BoxCollider>()->is_trigger = true;
    SceneObject& dynamic = box(w, &root, "Crate", {-3, 0.5f, 0}, {1, 1, 1});
    w.add<RigidBody>(dynamic);
    SceneObject& off = box(w, &root, "Off", {3, 0.5f, 0}, {1, 1, 1});
    off.get<BoxCollider>()->set_enabled(false);
    SceneObject& ball = w.object("Ball", &root);
    // Solid, static and enabled: it is left out for its shape alone.
    w.add<SphereCollider>(ball);
    SceneObject& ramp = w.object("Ramp", &root);
    ramp.set_local_position({-5, 0.5f, -5});
    w.add<MeshCollider>(ramp).shape = "ramp";
    SceneObject& tri = w.object("Tri", &root);
    auto& m = w.add<MeshCollider>(tri);
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    m.indices = {0, 1, 2};
    w.build(root);
    EXPECT_TRUE(s.baked());
    // Floor, hidden block: 12 triangles each; the ramp 8; the given triangle 1.
    EXPECT_EQ(s.triangle_count(), 12 + 12 + 8 + 1);
    // The floor is 20 m wide about the origin and nothing taken in reaches past it, so it alone
    // sets these bounds.
    EXPECT_NEAR(s.bounds_min().x, -10, 1e-4);
    EXPECT_NEAR(s.bounds_max().z, 10, 1e-4);
}

TEST(Navigation, BadMeshAndEmptyCourseAreReportedNotFatal) {
    TestWorld w;
    w.scene->system<NavigationSystem>()->set_cache_dir("");
    SceneObject& root = w.object("Course");
    NavSurface& s = w.add<NavSurface>(root);
    SceneObject& bad = w.object("Broken", &root);
    auto& m = w.add<MeshCollider>(bad);
    m.vertices = {{0, 0, 0}, {1, 0, 0}};
    // Index 5 points past the two vertices, so this mesh has to be refused and not read.
    m.indices = {0, 1, 5};
    SceneObject& odd = w.object("Odd", &root);
    w.add<MeshCollider>(odd).shape = "teapot";
    w.build(root);
    EXPECT_FALSE(s.baked());
    const auto& lines = w.log.lines();
    auto has = [&](const std::string& part) {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        // Searches the captured log for a part of a line, so the checks do not depend on the full
        // wording.
        return false;
    };
    EXPECT_TRUE(has("'Course/Broken'"));
    EXPECT_TRUE(has("unknown shape 'teapot'"));
    EXPECT_TRUE(has("NavSurface 'Course': no walkable geometry"));
    // An agent with no surface to stand on stays put.
    SceneObject& o = w.object("Racer");
    NavAgent& a = w.add<NavAgent>(o);
    w.build(o);
    w.step(10);
    EXPECT_FALSE(a.on_mesh());
    EXPECT_EQ(o.position(), Vec3{});
}

// Slopes up to the limit are walked, steeper ones are not.
TEST(Navigation, SlopesUpToTheLimitAreWalkable) {
    // An angle, and whether the platform at the top can be reached by it.
    struct Case {
        float angle_deg;
        bool reachable;
    };
    for (const Case& k : {Case{30, true}, Case{40, true}, Case{60, false}}) {
        TestWorld w;
        w.scene->system<NavigationSystem>()->set_cache_dir("");
        SceneObject& root = w.object("Course");
        NavSurface& s = w.add<NavSurface>(root);
        box(w, &root, "Floor", {0, -0.5f, 0}, {40, 1, 8});
        // A platform 2 m high from x = 6 on, reached by a slab at the angle.
        box(w, &root, "Platform", {13, 1, 0}, {14, 2, 8});
        // The slab's length follows from the height and the angle: at 30 degrees the run is 2 /
        // tan 30 = 3.46 m and the length 4 m; at 60 degrees they are 1.15 m and 2.31 m.
        const float rise = 2.0f, run = rise / std::tan(k.angle_deg * 3.14159265f / 180.0f);
        const float len = std::hypot(rise, run);
        // Centred half a run before x = 6, so its upper end meets the platform's edge. It is
        // lowered by half its thickness to bring the top face, not the middle, close to the line
        // from floor to platform.
        SceneObject& slab = box(w, &root, "Slope", {6 - run / 2, 1.0f - 0.05f, 0}, {len, 0.1f, 8});
        slab.set_local_euler({0, 0, k.angle_deg});
        w.build(root);
        ASSERT_TRUE(s.baked());
        const auto path = s.find_path({-10, 0, 0}, {15, 2, 0});
        ASSERT_FALSE(path.empty());
        // A path comes back even when the goal cannot be reached, so only its last point tells.
        // Height is compared as well, to tell the platform from the ground.
        const bool reached = flat_distance(path.back(), {15, 2, 0}) < 0.3f && std::fabs(path.back().y - 2) < 0.3f;
        EXPECT_EQ(reached, k.reachable) << k.angle_deg << " degrees";
    }
}

// The step's box rests on the floor from x = 0 to 10 with its top at the given height. The goal
// lies 8 m in, so a path stopped at the edge ends far outside the 0.3 m tolerance.
TEST(Navigation, StepsUnderMaxClimbAreCrossed) {
    for (const auto& [step, crossed] : std::vector<std::pair<float, bool>>{{0.3f, true}, {0.8f, false}}) {
        TestWorld w;
        w.scene->system<NavigationSystem>()->set_cache_dir("");
        SceneObject& root = w.object("Course");
        NavSurface& s = w.add<NavSurface>(root);
        box(w, &root, "Floor", {0, -0.5f, 0}, {20, 1, 8});
        box(w, &root, "Step", {5, step / 2, 0}, {10, step, 8});
        w.build(root);
        const auto path = s.find_path({-8, 0, 0}, {8, step, 0});
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(flat_distance(path.back(), {8, step, 0}) < 0.3f, crossed) << step;
    }
}

// The folder's name holds the seed and the test's name, which keeps tests apart. The same name can
// come up in a later run, so leftovers are removed first. The folder is not created here; the bake
// has to do that.
class NavigationCache : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("rr-navcache-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        // With an error code, a folder that does not exist gives an empty list and not an
        // exception.
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
        return out;
    }
    std::filesystem::path dir;
};

// Each course lives in its own block, so one is gone before the next loads from the same folder.
TEST_F(NavigationCache, SecondLoadReadsTheBakeAndAChangeRebakes) {
    int polygons = 0;
    std::uint64_t key = 0;
    {
        WalledCourse c(true, dir.string());
        EXPECT_FALSE(c.surface->loaded_from_cache());
        polygons = c.surface->polygon_count();
        key = c.surface->bake_key();
        ASSERT_GT(polygons, 0);
        ASSERT_EQ(files().size(), 1u);
        // rfind from position 0 finds only a match at the very start, so this checks that the name
        // begins with the root's name.
        EXPECT_EQ(files()[0].rfind("Course_", 0), 0u);
    }
    {
        WalledCourse c(true, dir.string());
        EXPECT_TRUE(c.surface->loaded_from_cache());
        EXPECT_EQ(c.surface->polygon_count(), polygons);
        EXPECT_EQ(c.surface->bake_key(), key);
        // A cached mesh moves agents just as well.
        NavAgent& a = c.agent("Racer", {-8, 0, -1});
        SceneObject& goal = c.point("Goal", {8, 0, -1});
        a.set_target(goal);
        c.w.step_seconds(15);
        EXPECT_LT(flat_distance(a.object().position(), goal.position()), 0.3f);
    }
    {
        WalledCourse c(false, dir.string());  // the wall is gone: another key
        EXPECT_FALSE(c.surface->loaded_from_cache());
        EXPECT_NE(c.surface->bake_key(), key);
        ASSERT_EQ(files().size(), 1u);  // the old bake was replaced
    }
}

TEST_F(NavigationCache, DamagedFileIsBakedAgain) {
    { WalledCourse c(true, dir.string()); }
    ASSERT_EQ(files().size(), 1u);
    // 30 bytes cannot hold even the 100 bytes of a tile's own header.
    std::filesystem::resize_file(dir / files()[0], 30);
    WalledCourse c(true, dir.string());
    EXPECT_FALSE(c.surface->loaded_from_cache());
    EXPECT_TRUE(c.surface->baked());
}

// Overwrites two bytes in the middle and keeps the length, so a check of the size alone would not
// notice.
TEST_F(NavigationCache, FileWithAlteredContentIsBakedAgain) {
    { WalledCourse c(true, dir.string()); }
    ASSERT_EQ(files().size(), 1u);
    const auto file = dir / files()[0];
    const auto size = std::filesystem::file_size(file);
    {
        // Opening with both in and out keeps the content; out alone would empty the file. The
        // block closes the file before the next load reads it.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size / 2));
        f.put('\x5a');
        f.seekp(static_cast<std::streamoff>(size / 2 + 1));
        f.put('\xa5');
    }
    WalledCourse c(true, dir.string());
    EXPECT_FALSE(c.surface->loaded_from_cache());
    EXPECT_TRUE(c.surface->baked());
    WalledCourse again(true, dir.string());  // the bake was written anew
    EXPECT_TRUE(again.surface->loaded_from_cache());
}

// No cache folder is set here on purpose: the check is on the one a new scene starts with.
TEST(NavigationCacheFolder, TestScenesWriteNoBakesIntoTheGameAssets) {
    TestWorld w;
    EXPECT_EQ(w.scene->system<NavigationSystem>()->cache_dir(), "");
}

// The cache cannot be written under a regular file. That must cost only the stored copy, not the
// bake.
TEST_F(NavigationCache, UnwritableFolderStillBakes) {
    std::filesystem::create_directories(dir);
    const auto blocker = dir / "file";
    { std::ofstream(blocker) << "x"; }
    WalledCourse c(true, (blocker / "navcache").string());  // a folder below a file cannot exist
    EXPECT_TRUE(c.surface->baked());
    EXPECT_FALSE(c.surface->loaded_from_cache());
}

// The agent joins the old mesh first and gets its target after the rebake, so reaching the goal
// shows that it was carried over to the new mesh.
TEST(Navigation, RebakeFollowsChangedGeometryAndReplacesAgents) {
    WalledCourse c;
    NavAgent& a = c.agent("Racer", {-8, 0, -1});
    c.w.step();
    const std::uint64_t v = c.surface->bake_version();
    c.surface->rebake();  // nothing changed
    // The version is a sign of change: it has to stay put when the geometry is the same and grow
    // when the geometry differs.
    EXPECT_EQ(c.surface->bake_version(), v);
    c.root->find_child("Wall")->set_active(true);
    c.root->find_child("Wall")->get<BoxCollider>()->set_enabled(false);
    c.surface->rebake();
    EXPECT_GT(c.surface->bake_version(), v);
    SceneObject& goal = c.point("Goal", {8, 0, -1});
    a.set_target(goal);
    bool straight_through = false;  // where the wall was
    for (int i = 0; i < 60 * 6; ++i) {
        c.w.step();
        const Vec3 p = a.object().position();
        // The band is z = -1.5 to -0.5 at the wall's old place. A way round the wall would cross x
        // = 0 beyond z = 3, so only the direct line sets this.
        if (std::fabs(p.x) < 0.25f && std::fabs(p.z + 1) < 0.5f) straight_through = true;
    }
    EXPECT_TRUE(straight_through);
    EXPECT_LT(flat_distance(a.object().position(), goal.position()), 0.3f);
}

}  // namespace
