// What the cameras of the shipped courses show, measured on the drawn shapes
// (the MeshRenderers) the way the renderer leaves them in or out
// (view_clearance.h): every fly-over looks at the course, never resting on a
// gantry, and a robot's race under the follow camera never shows an obstacle
// from inside while every piece of track stays in the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/character/follow_camera.h"
#include "platform/core/camera.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/mesh_renderer.h"
#include "platform/services/saved_keys.h"
#include "platform/render/view_clearance.h"
#include "play/Level_manager.h"
#include "play/saved_key_names.h"
#include "support/drawn_shapes.h"

namespace {

using platform::SceneObject;
using platform::Vec3;
using testing_support::Drawn;
using testing_support::drawn_shapes;

// The first drawn shape on the camera's line of sight, of those the picture keeps.
const SceneObject* first_in_view(const platform::Scene& scene, const platform::Camera& cam) {
    const Vec3 eye = cam.object().position();
    const Vec3 far = eye + cam.object().forward() * 300.0f;
    const SceneObject* best = nullptr;
    float best_d = 1e9f;
    for (const Drawn& d : drawn_shapes(scene)) {
        if (platform::shape_blocks_view(d.mesh->shape, d.mesh->size, d.model, eye, cam.near_m, nullptr)) continue;
        // A ramp is drawn in its box; it stops the line of sight there.
        const std::string_view shape = d.mesh->shape == "ramp" ? "box" : std::string_view(d.mesh->shape);
        if (auto hit = platform::shape_segment_hit(shape, d.mesh->size, d.model, eye, far); hit && *hit < best_d) {
            best_d = *hit;
            best = d.object;
        }
    }
    return best;
}

bool under(const SceneObject* o, const std::string& name) {
    for (; o; o = o->parent())
        if (o->name() == name) return true;
    return false;
}

// The track, or an obstacle on it, but not the frame of a gantry or an arch
// (the posts, beams and banners over and beside the track).
bool sees_the_course(const SceneObject* o) {
    if (!o || !(under(o, "Track") || under(o, "Obstacles"))) return false;
    const std::string& n = o->name();
    return n != "Beam" && n != "Post_L" && n != "Post_R" && n != "Banner";
}

game::GameOptions seeded(std::uint64_t seed) {
    game::GameOptions o;
    o.seed = seed;
    return o;
}

class Fly : public ::testing::TestWithParam<int> {};

TEST_P(Fly, TheFlyOverLooksAtTheTrackAllTheWay) {
    const int course = GetParam();
    game::Game game(seeded(1));
    game.boot_to_gameplay();
    game.engine().keys().set(play::saved::kUnlockedLevels.name, 9);
    game.scene().find<play::Level_manager>()->OnLevel_fun(course - 1);
    game.frames(70);  // the fly-over camera is on from 1 s
    // Sampled every half second of its 15: the line of sight rests on the
    // course nearly all the way; flying over a gantry or an arch crosses it
    // for a moment (one sample), never for longer.
    constexpr int kSamples = 28;
    std::vector<std::string> off_course;
    int run = 0, longest = 0;
    for (int sample = 0; sample < kSamples; ++sample) {
        const platform::Camera* cam = platform::drawing_camera(game.scene());
        ASSERT_NE(cam, nullptr);
        const SceneObject* seen = first_in_view(game.scene(), *cam);
        if (sees_the_course(seen)) {
            run = 0;
        } else {
            longest = std::max(longest, ++run);
            off_course.push_back(std::to_string(sample * 0.5) + " s: " + (seen ? seen->path() : std::string("nothing")));
        }
        game.frames(30);
    }
    std::string all;
    for (const auto& l : off_course) all += "\n  " + l;
    EXPECT_LE(longest, 1) << "looks away from the course:" << all;
    EXPECT_LE(off_course.size(), static_cast<std::size_t>(kSamples * 15 / 100)) << "looks away from the course:" << all;
}

INSTANTIATE_TEST_SUITE_P(Courses, Fly, ::testing::Range(1, 11),
                         [](const auto& info) { return "Course_" + std::to_string(info.param); });

// The robot races a course with swinging balls under the follow camera: the
// picture never keeps a shape the camera is inside of or that stands between
// it and the runner, and it never leaves out a piece of the track (the
// runner would float), while the swinging obstacles it passes are left out
// now and then.
TEST(FollowView, ARobotsRaceNeverShowsAnObstacleFromInsideNorLosesTheTrack) {
    int obstacles_left_out = 0;  // frames, over both races
    for (int course : {1, 3}) {
        SCOPED_TRACE("course " + std::to_string(course));
        game::Game game(seeded(2));
        game.boot_to_gameplay();
        game.start_course(course);
        int track_left_out = 0, frames = 0;
        for (int f = 0; f < 60 * 40 && !game.result_shown(); ++f) {
            game.frames(1);
            const platform::Camera* cam = platform::drawing_camera(game.scene());
            const auto* follow = cam ? cam->object().get<platform::FollowCamera>() : nullptr;
            const SceneObject* runner = follow ? follow->followed() : nullptr;
            if (!runner || !runner->live()) continue;
            ++frames;
            const Vec3 eye = cam->object().position();
            const Vec3 look = runner->position() + Vec3{0, follow->look_height, 0};
            bool obstacle_out = false;
            for (const Drawn& d : drawn_shapes(game.scene())) {
                const bool out = platform::shape_blocks_view(d.mesh->shape, d.mesh->size, d.model, eye, cam->near_m, &look);
                if (out && under(d.object, "Track")) ++track_left_out;
                if (out && under(d.object, "Obstacles")) obstacle_out = true;
                if (!out) {
                    EXPECT_FALSE(platform::shape_contains(d.mesh->shape, d.mesh->size, d.model, eye, 0.0f)) << d.object->path();
                }
            }
            obstacles_left_out += obstacle_out ? 1 : 0;
        }
        EXPECT_GT(frames, 600);
        EXPECT_EQ(track_left_out, 0);
    }
    EXPECT_GT(obstacles_left_out, 0);
}

}  // namespace
