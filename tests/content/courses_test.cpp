// The ten shipped courses, loaded with the real scene loader into a small
// scene shaped like GamePlay (courses side by side, the course wiring, the
// shared templates): they load cleanly, racers can run from the start to the
// target, the wiring points at the right course and re-arms every one-shot
// hazard, every edge has a fail zone below it, and together the courses use
// every obstacle and hazard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "obstacles/Destory_object.h"
#include "obstacles/cubes2Script.h"
#include "obstacles/cubes2Script1.h"
#include "obstacles/ballz.h"
#include "obstacles/leve_spawner.h"
#include "platform/core/camera.h"
#include "platform/physics/collider.h"
#include "platform/navigation/navigation_system.h"
#include "platform/render/particle_emitter.h"
#include "platform/character/path_mover.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/navigation/nav_surface.h"
#include "platform/core/scene_file.h"
#include "platform/core/scene_object.h"
#include "play/Fall_Collider_Fail.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/Win_collider.h"
#include "play/fall_collider.h"
#include "play/fall_collider_Balls.h"
#include "support/game_world.h"

namespace {

namespace fs = std::filesystem;
using platform::SceneObject;
using platform::Vec3;

constexpr int kCourses = 10;
constexpr float kCourseSpacing = 300.0f;  // as GamePlay places them

// The scene the courses are tried in. Includes are read relative to the scenes
// folder, so the course files are copied next to it under "courses/".
std::string scene_text() {
    std::ostringstream s;
    s << R"({ "include": ["courses/course_parts.json", "courses/wiring.json")";
    for (int n = 1; n <= kCourses; ++n) s << ", \"courses/Course_" << n << ".json\"";
    s << R"(], "objects": [ { "name": "Templates", "template": "CourseTemplates" }, { "name": "Courses", "children": [)";
    for (int n = 1; n <= kCourses; ++n)
        s << (n > 1 ? "," : "") << "{ \"name\": \"Course_" << n << "\", \"template\": \"Course_" << n
          << "\", \"position\": [" << (n - 1) * kCourseSpacing << ", 0, 0] }";
    s << R"(] }, { "name": "Stand_ins", "children": [)";
    for (int i = 0; i < kCourses; ++i) s << (i ? "," : "") << "{ \"name\": \"S" << i << "\" }";
    s << R"(] }, { "name": "Game", "template": "CourseWiring", "components": [
          { "type": "GameManager_AR", "Racer_No": 4,
            "Racer1_grounp": ["Stand_ins/S0", "Stand_ins/S1", "Stand_ins/S2", "Stand_ins/S3"],
            "Racer2_group": ["Stand_ins/S0", "Stand_ins/S1", "Stand_ins/S2", "Stand_ins/S3"],
            "Racer3_group": ["Stand_ins/S0", "Stand_ins/S1", "Stand_ins/S2", "Stand_ins/S3"] },
          { "type": "Level_manager", "Levels_Cards": [)";
    for (int i = 0; i < kCourses; ++i) s << (i ? "," : "") << "\"Stand_ins/S" << i << "\"";
    s << R"(], "Level_locks": [)";
    for (int i = 0; i < kCourses; ++i) s << (i ? "," : "") << "\"Stand_ins/S" << i << "\"";
    s << "] } ] } ] }";
    return s.str();
}

std::string scene_file() {
    const fs::path dir = fs::temp_directory_path() / ("rr-courses-" + std::to_string(::getpid()));
    fs::create_directories(dir / "courses");
    for (const auto& e : fs::directory_iterator(fs::path(RR_ASSET_DIR) / "scenes" / "courses"))
        if (e.path().extension() == ".json")
            fs::copy_file(e.path(), dir / "courses" / e.path().filename(), fs::copy_options::overwrite_existing);
    const fs::path file = dir / "courses_scene.json";
    std::ofstream(file) << scene_text();
    return file.string();
}

struct Box {
    Vec3 lo, hi;
    bool covers_xz(float x, float z) const { return x >= lo.x && x <= hi.x && z >= lo.z && z <= hi.z; }
};

// World bounds of a box-shaped collider (a box, or a built-in mesh shape).
Box world_box(const SceneObject& o, const Vec3& center, const Vec3& size) {
    Box b{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    for (int i = 0; i < 8; ++i) {
        const Vec3 c = o.transform_point(center + Vec3{(i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y,
                                                       (i & 4 ? 0.5f : -0.5f) * size.z});
        b.lo = {std::min(b.lo.x, c.x), std::min(b.lo.y, c.y), std::min(b.lo.z, c.z)};
        b.hi = {std::max(b.hi.x, c.x), std::max(b.hi.y, c.y), std::max(b.hi.z, c.z)};
    }
    return b;
}

void walk(SceneObject& o, const std::function<void(SceneObject&)>& f) {
    f(o);
    for (SceneObject* c : o.children()) walk(*c, f);
}

class Courses : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world_ = new testing_support::GameWorld();
        // Bake afresh, and write nothing into the game's folders.
        world_->scene->system<platform::NavigationSystem>()->set_cache_dir("");
        try {
            scene_file_ = scene_file();
            const auto d = platform::SceneDescription::read(scene_file_);
            for (const std::string& e : d.validate(*world_->scene)) errors_ += e + "\n";
            if (errors_.empty()) d.instantiate(*world_->scene);
        } catch (const platform::SceneFileError& e) {
            for (const std::string& m : e.errors()) errors_ += m + "\n";
        }
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
        std::error_code ec;
        fs::remove_all(fs::path(scene_file_).parent_path(), ec);
    }
    void SetUp() override { ASSERT_EQ(errors_, "") << "the courses do not load"; }

    static SceneObject* find(const std::string& path) {
        const auto slash = path.find('/');
        for (const auto& o : world_->scene->objects())
            if (!o->parent() && o->name() == path.substr(0, slash))
                return slash == std::string::npos ? o.get() : o->find_child(path.substr(slash + 1));
        return nullptr;
    }
    static SceneObject& course(int n) {
        SceneObject* c = find("Courses/Course_" + std::to_string(n));
        if (!c) throw std::runtime_error("no Course_" + std::to_string(n));
        return *c;
    }

    static inline testing_support::GameWorld* world_ = nullptr;
    static inline std::string errors_;
    static inline std::string scene_file_;
};

// Every per-course entry of the wiring belongs to the course of its index,
// and each course has the parts the course start and the finish switch on.
TEST_F(Courses, TheWiringPointsEachCourseIndexAtItsOwnCourse) {
    auto* gm = play::GameManager_AR::instance();
    auto* lm = find("Game")->get<play::Level_manager>();
    ASSERT_TRUE(gm && lm);
    ASSERT_EQ(lm->Levels.size(), static_cast<std::size_t>(kCourses));
    const play::GameManager_AR::Objects* racer_points[kCourses] = {
        &gm->Racer_spawner_points1, &gm->Racer_spawner_points2, &gm->Racer_spawner_points3,
        &gm->Racer_spawner_points4, &gm->Racer_spawner_points5, &gm->Racer_spawner_points6,
        &gm->Racer_spawner_points7, &gm->Racer_spawner_points8, &gm->Racer_spawner_points9,
        &gm->Racer_spawner_points10};
    for (int i = 0; i < kCourses; ++i) {
        SCOPED_TRACE("course index " + std::to_string(i));
        SceneObject& c = course(i + 1);
        EXPECT_EQ(lm->Levels[i].get(), &c);
        EXPECT_FALSE(c.active_self()) << "a course waits hidden until it is started";
        auto own = [&](const play::GameManager_AR::Objects& field, const char* name) -> SceneObject* {
            SceneObject* o = static_cast<std::size_t>(i) < field.size() ? field[i].get() : nullptr;
            EXPECT_TRUE(o && o->is_descendant_of(c)) << name;
            return o;
        };
        own(gm->Levels_targets, "Levels_targets");
        own(gm->Player_level_Spawners, "Player_level_Spawners");
        if (SceneObject* fly = own(gm->Level_ani_cams, "Level_ani_cams")) {
            EXPECT_FALSE(fly->active_self());
            EXPECT_TRUE(fly->get<platform::Camera>() && fly->get<platform::PathMover>());
        }
        if (SceneObject* cam = own(gm->Win_camera, "Win_camera")) {
            EXPECT_FALSE(cam->active_self());
            EXPECT_NE(cam->get<platform::Camera>(), nullptr);
        }
        if (SceneObject* fx = own(gm->Win_Particles, "Win_Particles")) {
            EXPECT_FALSE(fx->active_self());
            EXPECT_NE(fx->get<platform::ParticleEmitter>(), nullptr);
        }
        ASSERT_GE(racer_points[i]->size(), 4u) << "Racer_spawner_points" << i + 1;
        for (const auto& p : *racer_points[i]) EXPECT_TRUE(p && p->is_descendant_of(c)) << "Racer_spawner_points" << i + 1;
        SceneObject* line = c.find_child("Finish/Line");
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->get<play::Win_collider>() && line->get<platform::BoxCollider>() &&
                    line->get<platform::BoxCollider>()->is_trigger);
    }
}

TEST_F(Courses, RacersCanRunFromEveryStartPointToTheTarget) {
    for (int n = 1; n <= kCourses; ++n) {
        SCOPED_TRACE("Course_" + std::to_string(n));
        SceneObject& c = course(n);
        auto* nav = c.get<platform::NavSurface>();
        ASSERT_TRUE(nav && nav->baked());
        const Vec3 target = c.find_child("Target")->position();
        std::vector<SceneObject*> starts{c.find_child("PlayerSpawn")};
        for (SceneObject* s : c.find_child("RacerSpawns")->children()) starts.push_back(s);
        ASSERT_GE(starts.size(), 7u) << "the player's spawn point and at least six racer spawn points";
        for (SceneObject* s : starts) {
            const std::vector<Vec3> path = nav->find_path(s->position(), target);
            ASSERT_FALSE(path.empty()) << s->path();
            const Vec3 end = path.back();
            EXPECT_LT(std::hypot(end.x - target.x, end.z - target.z), 0.5f)
                << s->path() << ": the walkable path ends at z " << end.z << ", the target is at z " << target.z;
        }
        // The target lies beyond the finish line, so racers leave its trigger.
        EXPECT_GT(target.z, c.find_child("Finish/Line")->position().z + 2.0f);
    }
}

TEST_F(Courses, TheWiringRearmsEveryBoxAndBallHazard) {
    auto* gm = play::GameManager_AR::instance();
    ASSERT_NE(gm, nullptr);
    std::set<const SceneObject*> boxes, balls;
    for (auto& r : gm->Box_collider) boxes.insert(r.get());
    for (auto& r : gm->SpherCollider) balls.insert(r.get());
    int hazards = 0;
    walk(*find("Courses"), [&](SceneObject& o) {
        if (o.get<play::fall_collider>()) {
            ++hazards;
            EXPECT_TRUE(boxes.count(&o)) << o.path() << " is not in Box_collider";
            EXPECT_NE(o.get<platform::BoxCollider>(), nullptr) << o.path();
        }
        if (o.get<play::fall_collider_Balls>()) {
            ++hazards;
            EXPECT_TRUE(balls.count(&o)) << o.path() << " is not in SpherCollider";
            EXPECT_NE(o.get<platform::SphereCollider>(), nullptr) << o.path();
        }
    });
    EXPECT_EQ(boxes.size() + balls.size(), static_cast<std::size_t>(hazards)) << "the wiring lists other objects too";
}

TEST_F(Courses, EveryEdgeHasAFailZoneBelowIt) {
    for (int n = 1; n <= kCourses; ++n) {
        SCOPED_TRACE("Course_" + std::to_string(n));
        SceneObject& c = course(n);
        std::vector<Box> zones;
        walk(c, [&](SceneObject& o) {
            auto* box = o.get<platform::BoxCollider>();
            if (o.get<play::Fall_Collider_Fail>() && box && box->is_trigger)
                zones.push_back(world_box(o, box->center, box->size));
        });
        ASSERT_FALSE(zones.empty());
        // Points just outside every piece of ground, around its whole outline.
        walk(*c.find_child("Track"), [&](SceneObject& o) {
            Box g;
            if (auto* b = o.get<platform::BoxCollider>()) g = world_box(o, b->center, b->size);
            else if (auto* m = o.get<platform::MeshCollider>()) g = world_box(o, m->center, m->size);
            else return;
            constexpr float out = 0.6f;
            std::vector<std::pair<float, float>> pts;
            for (float x = g.lo.x - out; x <= g.hi.x + out; x += 0.5f) pts.push_back({x, g.lo.z - out}), pts.push_back({x, g.hi.z + out});
            for (float z = g.lo.z - out; z <= g.hi.z + out; z += 0.5f) pts.push_back({g.lo.x - out, z}), pts.push_back({g.hi.x + out, z});
            for (const auto& pt : pts) {
                const float x = pt.first, z = pt.second;  // plain names: lambdas may capture them
                const bool covered = std::any_of(zones.begin(), zones.end(), [&](const Box& zb) {
                    return zb.covers_xz(x, z) && zb.hi.y < g.lo.y - 0.5f && zb.hi.y - zb.lo.y > 20.0f;
                });
                if (!covered) {
                    ADD_FAILURE() << o.path() << ": no deep fail zone below (" << x << ", " << z << ")";
                    return;
                }
            }
        });
    }
}

TEST_F(Courses, TogetherTheCoursesUseEveryObstacleAndHazard) {
    // The spawned templates (capsule, rolling ball, planks) count with the courses that release them.
    std::set<std::string> used;
    for (const char* root : {"Courses", "Templates"})
        walk(*find(root), [&](SceneObject& o) {
            for (const auto& comp : o.components()) used.insert(comp->class_info().name);
        });
    for (const char* cls : {"Rotate_balls", "Fan_rotation", "rotatescr", "cubesScript", "cubes2Script", "cubes2Script1",
                            "lerpTest", "ballforward", "ballz", "leve_spawner", "destroy", "Destory_object",
                            "fall_collider", "fall_collider_Balls", "fall_collider_capsule", "Fall_Collider_Fail",
                            "Win_collider"})
        EXPECT_TRUE(used.count(cls)) << cls << " is on no course";
    // Both kinds of capsule remover: the friction strip and the bin.
    std::set<bool> kinds;
    walk(*find("Courses"), [&](SceneObject& o) {
        if (auto* remover = o.get<obstacles::Destory_object>()) kinds.insert(remover->isFriction_remover);
    });
    EXPECT_EQ(kinds.size(), 2u);
}

// Blocks driven between two world points must travel on their own course
// (the points include the course's place in GamePlay), near where they stand.
TEST_F(Courses, BlocksMovedBetweenWorldPointsStayOnTheirCourse) {
    int blocks = 0;
    walk(*find("Courses"), [&](SceneObject& o) {
        auto check = [&](const Vec3& a, const Vec3& b) {
            ++blocks;
            const Vec3 at = o.position();
            EXPECT_LT(platform::distance(a, at), 6.0f) << o.path() << ": pos1 is off its course";
            EXPECT_LT(platform::distance(b, at), 6.0f) << o.path() << ": pos2 is off its course";
        };
        if (auto* m = o.get<obstacles::cubes2Script>()) check(m->pos1, m->pos2);
        if (auto* m = o.get<obstacles::cubes2Script1>()) check(m->pos1, m->pos2);
    });
    EXPECT_GT(blocks, 0);
}

// The navigation mesh is baked from the still geometry: nothing that moves may
// be baked into it as a wall (solid boxes and meshes of moving obstacles sit on
// a kinematic body, which the bake leaves out).
TEST_F(Courses, MovingObstaclesAreLeftOutOfTheNavigationMesh) {
    const std::set<std::string> movers = {"Rotate_balls", "Fan_rotation", "rotatescr", "cubesScript",
                                          "cubes2Script", "cubes2Script1", "lerpTest"};
    int moving = 0;
    walk(*find("Courses"), [&](SceneObject& o) {
        bool moves = false;
        for (const auto& comp : o.components()) moves = moves || movers.count(comp->class_info().name);
        if (!moves) return;
        ++moving;
        walk(o, [&](SceneObject& part) {
            for (const auto& comp : part.components()) {
                auto* col = dynamic_cast<const platform::Collider*>(comp.get());
                const bool baked_shape = dynamic_cast<const platform::BoxCollider*>(col) ||
                                         dynamic_cast<const platform::MeshCollider*>(col);
                if (!baked_shape || col->is_trigger || !col->enabled()) continue;
                bool on_body = false;
                for (const SceneObject* p = &part; p && !on_body; p = p->parent()) on_body = p->get<platform::RigidBody>();
                EXPECT_TRUE(on_body) << part.path() << " moves but would be baked as a wall";
            }
        });
    });
    EXPECT_GT(moving, 0);
}

// Each course shown on its own for half a minute: runners start and capsules
// and balls are released above its track, its obstacles run without a
// complaint in the log, and the removers keep what it releases from piling up.
TEST_F(Courses, ShownCoursesRunCleanlyAndClearWhatTheyRelease) {
    auto& w = *world_;
    for (int n = 1; n <= kCourses; ++n) {
        SCOPED_TRACE("Course_" + std::to_string(n));
        SceneObject& c = course(n);
        w.log.clear();
        c.set_active(true);
        w.step();
        // Runners start on the track, and capsules and balls are released above it.
        std::vector<SceneObject*> drops{c.find_child("PlayerSpawn")};
        for (SceneObject* s : c.find_child("RacerSpawns")->children()) drops.push_back(s);
        const auto& points = c.get<obstacles::leve_spawner>()->Spawn_point;
        ASSERT_GE(points.size(), 3u);
        drops.push_back(points[1].get());
        drops.push_back(points[2].get());
        walk(c, [&](SceneObject& o) {
            if (auto* launcher = o.get<obstacles::ballz>()) drops.push_back(launcher->point.get());
        });
        auto* physics = platform::PhysicsWorld::of(*w.scene);
        ASSERT_NE(physics, nullptr);
        for (SceneObject* d : drops) {
            ASSERT_NE(d, nullptr);
            const Vec3 p = d->position();
            platform::QueryFilter solid_ground;
            solid_ground.hit_dynamic = false;
            const auto hit = physics->raycast(p, p - Vec3{0, 8, 0}, solid_ground);
            EXPECT_TRUE(hit && hit->object->is_descendant_of(*c.find_child("Track")))
                << d->path() << " is not above the track";
        }
        std::size_t most = 0;
        for (int s = 0; s < 30; ++s) {
            w.step_seconds(1.0f);
            std::size_t live = 0;
            for (SceneObject* o : w.scene->tagged("Capsule")) live += o->live() ? 1 : 0;
            most = std::max(most, live);
        }
        c.set_active(false);
        for (SceneObject* o : w.scene->tagged("Capsule")) w.scene->destroy(*o);
        w.step();
        for (const std::string& line : w.log.lines())
            EXPECT_EQ(line.find("Course"), std::string::npos) << line;
        // A capsule every 5 s and a ball every 5 s, each gone within a few seconds.
        EXPECT_LE(most, 8u);
    }
}

}  // namespace
