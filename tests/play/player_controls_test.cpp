// The runner moves only while the on-screen controls are up. Every device
// (the touch stick and jump button, the mouse on them, the keyboard, a
// gamepad, the drive protocol) ends in the frame's input; while the controls
// are hidden (the intro, after a result) or the game stands still (pause),
// none of it reaches the runner, which stands where it is.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/ui/canvas_layout.h"
#include "platform/ui/touch_controls.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"

namespace {

using platform::Vec3;

constexpr float kScreenW = 1280, kScreenH = 720;

struct Course {
    std::unique_ptr<game::Game> game;
    platform::Engine* engine = nullptr;
    play::GameManager_AR* gm = nullptr;
    play::Level_manager* lm = nullptr;
    platform::TouchControls touch;
    std::unique_ptr<platform::Driver> drive;
    platform::Rect stick{}, jump{};  // where the controls sit when they are up

    Course() {
        game::GameOptions options;
        options.seed = 3;
        options.scene_file = std::string(RR_ASSET_DIR) + "/scenes/test_course.json";
        game = std::make_unique<game::Game>(options);
        engine = &game->engine();
        drive = std::make_unique<platform::Driver>(*engine);
        frames(2);
        gm = play::GameManager_AR::instance();
        lm = scene().find<play::Level_manager>();
        find_controls();
        lm->Level_selection_fun(1);  // the intro starts: controls hidden
        frames(1);
    }
    platform::Scene& scene() { return engine->scene(); }
    platform::SceneObject& runner() { return *scene().find_path("Characters/Runner_0"); }
    // One frame as the window runs it: the touch controls add to the input first.
    void frame() {
        touch.apply(scene(), engine->input(), kScreenW, kScreenH);
        engine->frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The intro skipped, and the loading overlay (which takes every touch) gone.
    void race() {
        lm->Skip_btn();
        for (int f = 0; f < 60 * 8 && gm->Loading_panel->active_self(); ++f) frame();
        frames(10);
    }
    void find_controls() {
        // Shown for a moment on the main menu to read their places, then hidden again.
        gm->GamePlay_panel->set_active(true);
        gm->Mobile_controls->set_active(true);
        for (const auto& b : platform::layout_widgets(scene(), kScreenW, kScreenH)) {
            if (b.object->name() == "Joystick") stick = b.rect;
            if (b.object->name() == "Jump") jump = b.rect;
        }
        gm->Mobile_controls->set_active(false);
        gm->GamePlay_panel->set_active(false);
    }
};

// A device held forward with a jump pressed now and then, as each one writes it.
struct Device {
    const char* name;
    std::function<void(Course&, int frame)> hold;  // called before every frame
    std::function<void(Course&)> release;
};

std::vector<Device> devices() {
    auto stick_press = [](Course& c, std::int64_t id) {
        c.touch.pointer_down(c.scene(), id, c.stick.x + c.stick.w * 0.5f, c.stick.y + c.stick.h * 0.5f, kScreenW, kScreenH);
        c.touch.pointer_move(id, c.stick.x + c.stick.w * 0.5f, c.stick.y);  // pushed to the top: forward
    };
    auto jump_tap = [](Course& c, std::int64_t id) {
        const float x = c.jump.x + c.jump.w * 0.5f, y = c.jump.y + c.jump.h * 0.5f;
        c.touch.pointer_down(c.scene(), id, x, y, kScreenW, kScreenH);
        c.touch.pointer_up(c.scene(), id, x, y, kScreenW, kScreenH);
    };
    return {
        {"touch",
         [=](Course& c, int f) {
             if (!c.touch.stick_held()) stick_press(c, 7);
             if (f % 20 == 0) jump_tap(c, 8);
         },
         [](Course& c) { c.touch.cancel(); }},
        {"mouse",  // the mouse is one more pointer (id -1) on the same controls
         [=](Course& c, int f) {
             if (f % 20 == 0) jump_tap(c, -1);
             if (!c.touch.stick_held()) stick_press(c, -1);
         },
         [](Course& c) { c.touch.cancel(); }},
        {"keyboard",  // W held, space pressed: what the window's poll writes
         [](Course& c, int f) {
             platform::Input& in = c.engine->input();
             in.held = {"w"};
             in.move_x = 0;
             in.move_y = 1;
             if (f % 20 == 0) {
                 in.went_down.insert("space");
                 in.jump = true;
             }
         },
         [](Course& c) {
             c.engine->input().held.clear();
             c.engine->input().move_y = 0;
         }},
        {"gamepad",  // left stick up and right, A pressed
         [](Course& c, int f) {
             platform::Input& in = c.engine->input();
             in.move_x = 0.5f;
             in.move_y = 0.85f;
             if (f % 20 == 0) in.jump = true;
         },
         [](Course& c) {
             c.engine->input().move_x = 0;
             c.engine->input().move_y = 0;
         }},
        {"drive",
         [](Course& c, int f) {
             if (f == 0) c.drive->handle(R"({"cmd":"move","x":0,"y":1})");
             if (f % 20 == 0) c.drive->handle(R"({"cmd":"jump"})");
         },
         [](Course& c) { c.drive->handle(R"({"cmd":"move","x":0,"y":0})"); }},
    };
}

// Holds the device for `n` frames; the runner's highest and farthest point.
struct Travel {
    float flat = 0;  // largest horizontal distance from the start
    float rise = 0;  // largest height above the start
};
Travel hold_for(Course& c, const Device& d, int n) {
    const Vec3 start = c.runner().position();
    Travel t;
    for (int f = 0; f < n; ++f) {
        d.hold(c, f);
        c.frame();
        const Vec3 p = c.runner().position();
        t.flat = std::max(t.flat, platform::length(Vec3{p.x - start.x, 0, p.z - start.z}));
        t.rise = std::max(t.rise, p.y - start.y);
    }
    d.release(c);
    c.frames(1);
    return t;
}

TEST(PlayerControls, NoDeviceMovesTheRunnerThroughTheIntroAndEveryOneDoesOnceItEnds) {
    for (const Device& d : devices()) {
        SCOPED_TRACE(d.name);
        Course c;
        c.frames(30);  // settled on the start
        // Before the fly-over, during it (the fly-over camera is on from 1 s).
        const Travel before = hold_for(c, d, 40);
        EXPECT_LT(before.flat, 0.02f);
        EXPECT_LT(before.rise, 0.02f);
        const Travel flying = hold_for(c, d, 120);
        EXPECT_LT(flying.flat, 0.02f);
        EXPECT_LT(flying.rise, 0.02f);
        EXPECT_FALSE(c.gm->Mobile_controls->active_self());
        // The same hands once the race is released: the runner runs and jumps.
        c.race();
        const Travel racing = hold_for(c, d, 60);
        EXPECT_GT(racing.flat, 2.0f);
        EXPECT_GT(racing.rise, 0.5f);
    }
}

TEST(PlayerControls, AJumpPressedInThePauseIsNotKeptForTheResume) {
    for (const Device& d : devices()) {
        SCOPED_TRACE(d.name);
        Course c;
        c.race();
        c.gm->Pasue_fun();
        const Travel paused = hold_for(c, d, 30);
        EXPECT_LT(paused.flat, 0.001f);
        EXPECT_LT(paused.rise, 0.001f);
        c.gm->Resume_fun();
        float rise = 0;
        const float y0 = c.runner().position().y;
        for (int f = 0; f < 30; ++f) {
            c.frame();
            rise = std::max(rise, c.runner().position().y - y0);
        }
        EXPECT_LT(rise, 0.02f);
    }
}

TEST(PlayerControls, AfterAResultTheRunnerStandsWhateverIsHeld) {
    for (const Device& d : devices()) {
        SCOPED_TRACE(d.name);
        Course c;
        c.race();
        // Running (and jumping) when the result comes.
        for (int f = 0; f < 30; ++f) {
            d.hold(c, f);
            c.frame();
        }
        c.gm->Level_Lose_panel_fun();
        for (int f = 0; f < 60; ++f) {  // a jump comes down, the run slows to a stand
            d.hold(c, f + 1);
            c.frame();
        }
        const Travel after = hold_for(c, d, 120);
        EXPECT_LT(after.flat, 0.05f);
        EXPECT_LT(after.rise, 0.02f);
    }
}

}  // namespace
