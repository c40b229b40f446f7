// What a player sees of the runner and the way ahead on both shapes of a
// phone, on every shipped course, measured headless with the picture's own
// projection (the drawing camera's lens at the screen's width over height):
//   - along a robot's race the runner stays in the picture, upright at most a
//     quarter of its height, with the next 15 m of track on screen, and no
//     shape the picture keeps hides all of the runner for more than a moment;
//   - on the result the camera is inside no body and no runner;
//   - the fly-over's camera never passes through a course's still geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "autoplay/AutoplayBot.h"
#include "game/game.h"
#include "platform/character/follow_camera.h"
#include "platform/core/camera.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/physics/physics_world.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_math.h"
#include "platform/render/view_clearance.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/canvas_layout.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/saved_key_names.h"
#include "support/drawn_shapes.h"

namespace {

using platform::Mat4;
using platform::SceneObject;
using platform::Vec3;
using testing_support::Drawn;
using testing_support::drawn_shapes;

struct Shape {
    const char* name;
    float w, h;
    float most_runner_height;  // share of the screen's height
};
constexpr Shape kUpright{"upright", 390, 844, 0.25f};
constexpr Shape kSideways{"sideways", 844, 390, 0.30f};

// Where a point lands in the picture: x, y in -1..1 across and up the screen
// when on it; none when behind the eye.
struct Picture {
    Mat4 view, proj;
    float near_m;
    Picture(const platform::Camera& cam, const Shape& s)
        : view(Mat4::view(cam.object().position(), cam.object().rotation())),
          proj(Mat4::perspective(std::clamp(cam.fov_deg, 5.0f, 150.0f), s.w / s.h, std::max(0.01f, cam.near_m),
                                 cam.far_m)),
          near_m(std::max(0.01f, cam.near_m)) {}
    std::optional<Vec3> project(const Vec3& p) const {
        const Vec3 v = view.transform_point(p);
        if (v.z <= near_m) return std::nullopt;
        return proj.transform_point(v);
    }
    bool on_screen(const Vec3& p) const {
        const auto q = project(p);
        return q && std::fabs(q->x) <= 1.0f && std::fabs(q->y) <= 1.0f;
    }
};

// A floor or ramp of the course's track: its middle and top (a ramp's at its middle).
struct Piece {
    float x, top, z0, z1;
};

std::vector<Piece> track_pieces(const platform::Scene& scene, int course) {
    std::vector<Piece> out;
    const SceneObject* track = scene.find_path("Courses/Course_" + std::to_string(course) + "/Track");
    if (!track) return out;
    for (const SceneObject* o : track->children()) {
        const bool floor = o->name().rfind("Floor", 0) == 0, ramp = o->name().rfind("Ramp", 0) == 0;
        if (!floor && !ramp) continue;
        const Vec3 c = o->position(), s = o->lossy_scale();
        out.push_back({c.x, floor ? c.y + s.y / 2 : c.y, c.z - s.z / 2, c.z + s.z / 2});
    }
    return out;
}

// The middle of the track `ahead` metres down the course from `from`: of the
// pieces there, the one nearest to `from` (a course may fork or step aside).
std::optional<Vec3> track_ahead(const std::vector<Piece>& pieces, const Vec3& from, float ahead) {
    const float z = from.z + ahead;
    std::optional<Vec3> best;
    float best_d = 1e9f;
    for (const Piece& p : pieces) {
        if (z < p.z0 || z > p.z1) continue;
        const float d = std::fabs(p.x - from.x) + std::fabs(p.top - from.y);
        if (d < best_d) {
            best_d = d;
            best = Vec3{p.x, p.top, z};
        }
    }
    return best;
}

float runner_height(const SceneObject& runner) {
    const auto* mr = runner.get<platform::MeshRenderer>();
    return mr ? mr->size.y : 1.8f;
}

// Whether every one of the runner's feet, middle and head is behind a shape
// the picture keeps (the renderer leaves out those in the way of its look
// point, view_clearance.h).
bool runner_hidden(const platform::Scene& scene, const platform::Camera& cam, const platform::FollowCamera& follow,
                   const SceneObject& runner) {
    const Vec3 eye = cam.object().position();
    const Vec3 base = runner.position();
    const Vec3 look = base + Vec3{0, follow.look_height, 0};
    const float h = runner_height(runner);
    const std::vector<Drawn> shapes = drawn_shapes(scene);
    for (const float up : {0.25f, h * 0.55f, h - 0.15f}) {
        const Vec3 point = base + Vec3{0, up, 0};
        const float span = platform::distance(eye, point);
        const Vec3 end = eye + (point - eye) * ((span - 0.3f) / span);
        bool blocked = false;
        for (const Drawn& d : shapes) {
            if (platform::shape_blocks_view(d.mesh->shape, d.mesh->size, d.model, eye, cam.near_m, &look)) continue;
            if (platform::shape_contains(d.mesh->shape, d.mesh->size, d.model, point, 0.05f)) continue;
            if (platform::shape_segment_hit(d.mesh->shape, d.mesh->size, d.model, eye, end)) {
                blocked = true;
                break;
            }
        }
        if (!blocked) return false;
    }
    return true;
}

struct Case {
    int course;
    Shape shape;
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return "Course_" + std::to_string(info.param.course) + "_" + info.param.shape.name;
}

std::vector<Case> every_course_and_shape() {
    std::vector<Case> out;
    for (int c = 1; c <= 10; ++c)
        for (const Shape& s : {kUpright, kSideways}) out.push_back({c, s});
    return out;
}

game::GameOptions seeded(std::uint64_t seed) {
    game::GameOptions o;
    o.seed = seed;
    return o;
}

void boot(game::Game& game, const Shape& shape) {
    game.engine().set_screen(platform::Screen{shape.w, shape.h, {}});
    game.boot_to_gameplay();
}

class Framing : public ::testing::TestWithParam<Case> {};

// Every 1.5 s of a robot's race: the runner in the picture and small enough,
// the next 15 m of track on screen; every frame: the runner not wholly hidden
// for longer than a moment.
TEST_P(Framing, TheRunnerAndTheTrackAheadStayInThePicture) {
    const auto [course, shape] = GetParam();
    game::Game game(seeded(3));
    boot(game, shape);
    game.start_course(course);
    const std::vector<Piece> pieces = track_pieces(game.scene(), course);
    ASSERT_FALSE(pieces.empty());
    std::vector<std::string> faults;
    int moments = 0, hidden = 0, longest_hidden = 0;
    for (int f = 1; f <= 60 * 40 && !game.result_shown(); ++f) {
        game.frames(1);
        const platform::Camera* cam = platform::drawing_camera(game.scene());
        const auto* follow = cam ? cam->object().get<platform::FollowCamera>() : nullptr;
        const SceneObject* runner = follow ? follow->followed() : nullptr;
        if (!runner || !runner->live() || !runner->get<platform::MeshRenderer>()) continue;
        hidden = runner_hidden(game.scene(), *cam, *follow, *runner) ? hidden + 1 : 0;
        longest_hidden = std::max(longest_hidden, hidden);
        if (f % 90 != 0) continue;
        // A runner dropping into a gap (below the track it is over) is falling:
        // the fall's own flow shows it.
        const auto under = track_ahead(pieces, runner->position(), 0);
        if (!under || runner->position().y < under->y - 0.3f) continue;
        ++moments;
        const std::string at = std::to_string(f / 60.0f).substr(0, 4) + " s: ";
        const Picture pic(*cam, shape);
        const Vec3 feet = runner->position(), head = feet + Vec3{0, runner_height(*runner), 0};
        const auto low = pic.project(feet), high = pic.project(head);
        if (!pic.on_screen(feet) || !pic.on_screen(head)) {
            faults.push_back(at + "the runner is out of the picture");
        } else if (const float share = (high->y - low->y) / 2; share > shape.most_runner_height) {
            faults.push_back(at + "the runner is " + std::to_string(share) + " of the screen's height");
        }
        for (float ahead = 3; ahead <= 15; ahead += 3) {
            if (const auto p = track_ahead(pieces, feet, ahead); p && !pic.on_screen(*p))
                faults.push_back(at + "the track " + std::to_string(static_cast<int>(ahead)) + " m ahead is off screen");
        }
    }
    std::string all;
    for (const auto& l : faults) all += "\n  " + l;
    EXPECT_GE(moments, 5);
    EXPECT_TRUE(faults.empty()) << all;
    EXPECT_LE(longest_hidden, 20) << "frames with the whole runner hidden";
}

INSTANTIATE_TEST_SUITE_P(Courses, Framing, ::testing::ValuesIn(every_course_and_shape()), case_name);

// Half a second into the result (a won race, and a run the robot throws
// away): the camera that draws it is inside no collider and no runner.
TEST_P(Framing, TheResultIsSeenFromOutsideEveryBody) {
    const auto [course, shape] = GetParam();
    for (const bool win : {true, false}) {
        SCOPED_TRACE(win ? "won" : "lost");
        game::Game game(seeded(4));
        boot(game, shape);
        game.start_course(course);
        autoplay::AutoplayBot::install(game.scene()).mode = win ? autoplay::AutoplayBot::Mode::Win : autoplay::AutoplayBot::Mode::Fail;
        for (int f = 0; f < 60 * 60 && !game.result_shown(); ++f) game.frames(1);
        if (!win && !game.result_shown()) {
            // A run thrown away ends at a fall, or when a racer is home; where
            // the robot finds no edge to go over and the racers hang back by
            // it, the loss is shown as the game shows one.
            auto* gm = game.scene().find<play::GameManager_AR>();
            ASSERT_NE(gm, nullptr);
            gm->Level_Lose_panel_fun();
            for (int f = 0; f < 10 * 60 && !game.result_shown(); ++f) game.frames(1);
        }
        ASSERT_TRUE(game.result_shown());
        game.frames(30);
        const platform::Camera* cam = platform::drawing_camera(game.scene());
        ASSERT_NE(cam, nullptr);
        const Vec3 eye = cam->object().position();
        auto* world = platform::PhysicsWorld::of(game.scene());
        ASSERT_NE(world, nullptr);
        for (SceneObject* o : world->overlap_sphere(eye, cam->near_m * 2)) ADD_FAILURE() << "inside " << o->path();
        for (const auto& o : game.scene().objects()) {
            const auto* mr = o->get<platform::MeshRenderer>();
            if (!o->live() || !mr || mr->shape != "humanoid") continue;
            const Vec3 feet = o->position();
            const float up = std::clamp(eye.y - feet.y, 0.0f, mr->size.y);
            const Vec3 axis = feet + Vec3{0, up, 0};
            EXPECT_GT(platform::distance(eye, axis), 1.0f) << "inside or against the runner " << o->path();
        }
    }
}

// The fly-over's camera, every frame of its 15 s, keeps clear of the still and
// moving solid bodies of its course (a sphere a little larger than the near
// plane), and so does the straight line between two frames.
class FlyPath : public ::testing::TestWithParam<int> {};

TEST_P(FlyPath, TheFlyOverPassesThroughNoGeometry) {
    const int course = GetParam();
    game::Game game(seeded(1));
    game.boot_to_gameplay();
    game.engine().keys().set(play::saved::kUnlockedLevels.name, 9);
    game.scene().find<play::Level_manager>()->OnLevel_fun(course - 1);
    game.frames(62);  // the fly-over camera is on from 1 s
    auto* world = platform::PhysicsWorld::of(game.scene());
    ASSERT_NE(world, nullptr);
    platform::QueryFilter solid;
    solid.hit_dynamic = false;
    std::vector<std::string> faults;
    std::optional<Vec3> last;
    for (int f = 0; f < 60 * 15; ++f) {
        const platform::Camera* cam = platform::drawing_camera(game.scene());
        ASSERT_NE(cam, nullptr);
        const Vec3 eye = cam->object().position();
        const float r = std::max(0.3f, cam->near_m * 2);
        for (SceneObject* o : world->overlap_sphere(eye, r, solid)) faults.push_back(std::to_string(f) + ": " + o->path());
        for (const Drawn& d : drawn_shapes(game.scene())) {
            const std::string_view shape = d.mesh->shape == "ramp" ? "box" : std::string_view(d.mesh->shape);
            if (platform::shape_contains(shape, d.mesh->size, d.model, eye, r))
                faults.push_back(std::to_string(f) + ": in the drawn " + d.object->path());
        }
        if (last && platform::distance(*last, eye) > 1e-3f) {
            if (auto hit = world->sphere_cast(*last, eye, r, solid)) faults.push_back(std::to_string(f) + ": through " + hit->object->path());
        }
        last = eye;
        game.frames(1);
    }
    std::string all;
    for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 8); ++i) all += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " frames in geometry:" << all;
}

INSTANTIATE_TEST_SUITE_P(Courses, FlyPath, ::testing::Range(1, 11),
                         [](const auto& info) { return "Course_" + std::to_string(info.param); });

}  // namespace
