// The player camera's framing by the shape of the screen (Runner_camera on
// the shipped PlayerCamera): sideways the scene's, upright risen and pulled
// back, in between on a straight line, and following the screen as it turns.
#include <gtest/gtest.h>

#include "game/game.h"
#include "platform/character/follow_camera.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/ui/canvas_layout.h"
#include "play/Runner_camera.h"

namespace {

TEST(Runner_camera, FramesTheRunnerByTheShapeOfTheScreen) {
    game::Game game;
    game.boot_to_gameplay();
    game.start_course(1, /*autoplay=*/false);
    auto* cam = game.scene().find_path("PlayerCamera");
    ASSERT_NE(cam, nullptr);
    auto* follow = cam->get<platform::FollowCamera>();
    auto* framing = cam->get<play::Runner_camera>();
    ASSERT_NE(follow, nullptr);
    ASSERT_NE(framing, nullptr);
    game.frames(1);
    const float side_distance = follow->distance, side_height = follow->height, side_ahead = follow->look_ahead;
    struct Case {
        float w, h;
        float share;  // of the way from the sideways framing to the upright one
    };
    const float mid_h = 390.0f / (1.0f - 0.5f * (1.0f - framing->upright_aspect));
    for (const Case c : {Case{844, 390, 0}, Case{1280, 720, 0}, Case{600, 600, 0}, Case{390, mid_h, 0.5f},
                         Case{390, 844, 1}, Case{300, 900, 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        game.engine().set_screen(platform::Screen{c.w, c.h, {}});
        game.frames(1);
        EXPECT_NEAR(follow->distance, side_distance + (framing->upright_distance - side_distance) * c.share, 1e-3f);
        EXPECT_NEAR(follow->height, side_height + (framing->upright_height - side_height) * c.share, 1e-3f);
        EXPECT_NEAR(follow->look_ahead, side_ahead + (framing->upright_look_ahead - side_ahead) * c.share, 1e-3f);
    }
}

}  // namespace
