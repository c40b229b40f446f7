/*
 * Exercises the character selection stage and its circling camera in a small world stepped frame
 * by frame. A saved character number decides which model is shown and where the camera stands; a
 * button press changes that number, swaps the model and starts a timed glide during which both
 * buttons are disabled. The tests wire the stage by hand, set saved keys, then build and step, in
 * that order. The glide is counted in physics ticks, so expected lengths are worked out with the
 * same float arithmetic.
 */
#include "frontend/Player_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frontend/Camera_target_player_Selection.h"
#include "platform/audio/audio_source.h"
#include "platform/ui/widgets.h"
#include "play/SoundsManager.h"
#include "play/saved_key_names.h"
#include "support/game_world.h"

using namespace platform;
using frontend::Camera_target_player_Selection;
using frontend::Player_manager;
using testing_support::GameWorld;

namespace {

// A character-selection stage with n characters: stage models, camera targets
// and viewpoints spread along X, the stage camera, both buttons and a click sound.
struct Stage {
    // Puts every object under one root, so that a single build brings up the whole stage. The
    // default time of 0.51 s lies halfway between two ticks of 0.02 s, which keeps float rounding
    // from changing the number of ticks.
    explicit Stage(int n, float start_time = 0.51f, float speed = 5) {
        w.frame_dt = 0.02f;  // one physics step per frame
        SceneObject& root = w.object("stage");
        SceneObject& sounds_obj = w.object("sounds", &root);
        SceneObject& click_obj = w.object("click", &sounds_obj);
        click = &w.add<AudioSource>(click_obj);
        w.add<play::SoundsManager>(sounds_obj).Button_s = click;
        SceneObject& cam = w.object("camera", &root);
        circling = &w.add<Camera_target_player_Selection>(cam);
        circling->speed = 0;  // the glide alone moves the camera here
        SceneObject& left = w.object("left", &root);
        SceneObject& right = w.object("right", &root);
        left_b = &w.add<Button>(left);
        right_b = &w.add<Button>(right);
        SceneObject& pm_obj = w.object("manager", &root);
        pm = &w.add<Player_manager>(pm_obj);
        for (int i = 0; i < n; ++i) {
            SceneObject& model = w.object("model" + std::to_string(i), &root);
            SceneObject& target = w.object("target" + std::to_string(i), &root);
            SceneObject& view = w.object("view" + std::to_string(i), &root);
            // For character 2 the target is at (20, 1, 0) and the viewpoint at (20, 2, -5). The
            // wide spacing makes a camera at the wrong character easy to tell.
            target.set_local_position({10.0f * i, 1, 0});
            view.set_local_position({10.0f * i, 2, -5});
            pm->Players.push_back(model);
            pm->Camera_Target.push_back(target);
            pm->Camera_postion.push_back(view);
            // No test here needs a ragdoll; the empty entries keep this list as long as the
            // others.
            pm->RagDoll_Prefab.push_back(nullptr);
        }
        pm->Camera_a = cam;
        pm->Btn_left = left;
        pm->Btn_Right = right;
        pm->time = start_time;
        pm->speed = speed;
        // The local reference named root hides the member, so the member has to be named through
        // this.
        this->root = &root;
    }
    // Kept apart from the constructor so that a test can store a character or remove wiring before
    // the components start.
    void build() { w.build(*root); }
    int choice() const { return w.keys.get(play::saved::kCurrentPlayer.name, 0); }
    // Reads each model's own active flag and returns the indices that are on; a correct choice
    // gives a list of exactly one.
    std::vector<int> shown() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < pm->Players.size(); ++i)
            if (pm->Players[i]->active_self()) out.push_back(static_cast<int>(i));
        return out;
    }
    bool buttons_interactable() const { return left_b->interactable && right_b->interactable; }
    SceneObject& camera() const { return *pm->Camera_a; }

    GameWorld w;
    SceneObject* root = nullptr;
    AudioSource* click = nullptr;
    Camera_target_player_Selection* circling = nullptr;
    Button* left_b = nullptr;
    Button* right_b = nullptr;
    Player_manager* pm = nullptr;
};

// Physics ticks of 0.02 s taken by a glide that starts with `t` seconds left:
// the counter is summed in 32-bit floats, as the component does.
int glide_ticks(float t) {
    // Subtracts first and tests afterwards, so the tick that crosses zero is counted, and a
    // remainder of exactly 0 takes one more. From 0.51, 25 ticks leave about 0.01 and the 26th
    // goes below, giving 26.
    int ticks = 0;
    while (true) {
        ++ticks;
        t -= 0.02f;
        if (t < 0) return ticks;
    }
}

TEST(PlayerManager, FirstFramePlacesAndPointsTheCameraAtTheSavedCharacter) {
    Stage s(4);
    // The key has to be stored before the build, as the first frame places the camera from it.
    s.w.keys.set(play::saved::kCurrentPlayer.name, 2);
    s.build();
    s.w.step();
    EXPECT_EQ(s.camera().position(), (Vec3{20, 2, -5}));
    EXPECT_EQ(s.circling->target.get(), s.pm->Camera_Target[2].get());
    EXPECT_EQ(s.w.log.lines().back(), "2");
    EXPECT_FALSE(s.pm->Move_start);
    // Placing the camera at the start is not a choice by the player: no click sound and no glide.
    EXPECT_EQ(s.click->play_count(), 0);
}

TEST(PlayerManager, FirstFrameWithADamagedStoredValueUsesTheFirstCharacter) {
    // With four characters the valid numbers are 0 to 3, so these are one past the end, far past
    // it, and negative.
    for (int stored : {4, 9, -1}) {
        SCOPED_TRACE(stored);
        Stage s(4);
        s.w.keys.set(play::saved::kCurrentPlayer.name, stored);
        s.build();
        s.w.step();
        EXPECT_EQ(s.camera().position(), (Vec3{0, 2, -5}));
        EXPECT_EQ(s.circling->target.get(), s.pm->Camera_Target[0].get());
        EXPECT_EQ(s.choice(), stored);  // nothing written
        EXPECT_EQ(s.w.log.lines().back(), std::to_string(stored));
    }
}

TEST(PlayerManager, ButtonsWrapAroundAndIgnoreOutOfRangeValues) {
    struct Case {
        int n;
        int stored;
        bool left;
        int expect;      // stored value afterwards
        bool moves;      // a choice is shown and the glide starts
    };
    // Stepping left from 0 wraps to 3 and stepping right from 3 wraps to 0. Beyond the ends the
    // direction matters: a stored 4 steps left to 3, but a step right leaves it at 4 and starts
    // nothing.
    const Case cases[] = {
        {4, 0, true, 3, true},   {4, 3, true, 2, true},   {4, 1, true, 0, true},
        {4, 3, false, 0, true},  {4, 0, false, 1, true},  {4, 2, false, 3, true},
        {1, 0, true, 0, true},   {1, 0, false, 0, true},
        // Out of range values the buttons are meant to ignore: only the click.
        {4, -1, true, -1, false}, {4, -5, true, -5, false}, {4, 4, false, 4, false}, {4, 9, false, 9, false},
        // Damaged values that would index outside the arrays: step to the nearest end.
        {4, 4, true, 3, true},   {4, 9, true, 3, true},   {4, -1, false, 0, true}, {4, -7, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + ", stored " + std::to_string(c.stored) +
                     (c.left ? ", left" : ", right"));
        Stage s(c.n);
        s.build();
        s.w.step();
        // Stored after the first frame, so the stage is already set up for character 0 and the
        // press has to read the key anew.
        s.w.keys.set(play::saved::kCurrentPlayer.name, c.stored);
        const std::vector<int> before = s.shown();
        if (c.left) s.pm->Left_fun();
        else s.pm->Right_fun();
        EXPECT_EQ(s.click->play_count(), 1);
        EXPECT_EQ(s.choice(), c.expect);
        EXPECT_EQ(s.pm->Move_start, c.moves);
        // The buttons are locked exactly when a glide starts; an ignored press must leave them
        // usable, since no glide would come to release them.
        EXPECT_EQ(s.buttons_interactable(), !c.moves);
        if (c.moves) {
            EXPECT_EQ(s.shown(), (std::vector<int>{c.expect}));
            EXPECT_EQ(s.circling->target.get(), s.pm->Camera_Target[c.expect].get());
            EXPECT_EQ(s.w.log.lines().back(), std::to_string(c.expect));
        } else {
            EXPECT_EQ(s.shown(), before);
        }
    }
}

TEST(PlayerManager, GlideRunsFromTheSceneTimeFirstThenTwoSecondsWithButtonsDisabled) {
    Stage s(4, 0.51f);
    s.build();
    s.w.step();
    ASSERT_EQ(s.camera().position(), (Vec3{0, 2, -5}));

    // Pressed through the buttons, as a tap would.
    ASSERT_TRUE(s.right_b->interactable);
    // Wired by handler name as a scene does it, so the press goes through the button's own
    // interactable check, which a direct call of Right_fun() would skip.
    s.right_b->click_targets = {ObjectRef(s.pm->object())};
    s.right_b->click_handlers = {"Player_manager.Right_fun"};
    s.right_b->click_args = {0};
    ASSERT_TRUE(s.right_b->press());
    EXPECT_EQ(s.choice(), 1);
    EXPECT_FALSE(s.right_b->press());  // not interactable during the glide
    EXPECT_EQ(s.choice(), 1);

    const Vec3 goal{10, 2, -5};
    const int first = glide_ticks(0.51f);
    EXPECT_EQ(first, 26);
    float last_distance = distance(s.camera().position(), goal);
    // Stops one tick short of the end, so the last tick can be checked by itself. With speed 5 and
    // ticks of 0.02 s, each tick covers 5 * 0.02 = 0.1 of the distance left: 10, then 9, then 8.1.
    for (int i = 1; i < first; ++i) {
        s.w.step();
        const float d = distance(s.camera().position(), goal);
        EXPECT_LT(d, last_distance);  // each tick covers a tenth of what remains
        last_distance = d;
        ASSERT_TRUE(s.pm->Move_start) << "tick " << i;
        EXPECT_FALSE(s.buttons_interactable());
    }
    s.w.step();  // the tick that takes the counter below 0 still moves the camera
    EXPECT_LT(distance(s.camera().position(), goal), last_distance);
    EXPECT_FALSE(s.pm->Move_start);
    EXPECT_TRUE(s.buttons_interactable());
    // The scene's own time serves for the first glide only; its end sets the counter to 2 s for
    // the next.
    EXPECT_FLOAT_EQ(s.pm->time, 2.0f);

    // A later glide lasts 2 seconds of ticks, plus the one that goes below 0.
    const int later = glide_ticks(2.0f);
    // 2.0 divides evenly into 100 ticks, so rounding decides whether the hundredth lands just
    // below zero; hence the margin of one.
    EXPECT_NEAR(later, 101, 1);
    s.pm->Left_fun();
    EXPECT_EQ(s.choice(), 0);
    s.w.step(later - 1);
    EXPECT_TRUE(s.pm->Move_start);
    EXPECT_FALSE(s.buttons_interactable());
    s.w.step();
    EXPECT_FALSE(s.pm->Move_start);
    EXPECT_TRUE(s.buttons_interactable());
    // About 100 ticks, each leaving nine tenths of the distance, shrink some 10 units to well
    // under a thousandth.
    EXPECT_LT(distance(s.camera().position(), Vec3{0, 2, -5}), 0.01f);
}

TEST(PlayerManager, GlideHoldsWhilePaused) {
    Stage s(2, 0.51f);
    s.build();
    s.w.step();
    s.pm->Right_fun();
    s.w.scene->clock().time_scale = 0;
    // Far more frames than the glide needs, so a counter or camera that ran on while paused would
    // show.
    s.w.step(200);
    EXPECT_TRUE(s.pm->Move_start);
    EXPECT_EQ(s.camera().position(), (Vec3{0, 2, -5}));
    s.w.scene->clock().time_scale = 1;
    // The full 26 ticks are still needed after the pause, which shows that it used up none of
    // them.
    s.w.step(26);
    EXPECT_FALSE(s.pm->Move_start);
}

TEST(PlayerManager, WithOneCharacterBothButtonsKeepItAndStillGlide) {
    Stage s(1, 0.1f);
    s.build();
    s.w.step();
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        if (left) s.pm->Left_fun();
        else s.pm->Right_fun();
        EXPECT_EQ(s.choice(), 0);
        EXPECT_TRUE(s.pm->Move_start);
        EXPECT_EQ(s.shown(), (std::vector<int>{0}));
        // Enough for either glide: the first runs from 0.1 s, the second for 2 s, which is about
        // 101 ticks.
        s.w.step(120);
        EXPECT_FALSE(s.pm->Move_start);
        EXPECT_TRUE(s.buttons_interactable());
    }
}

// An empty stage with one button missing must still take both presses: the click sounds each time,
// and the log names the empty list.
TEST(PlayerManager, MissingWiringIsReportedNotACrash) {
    Stage s(0);
    s.pm->Btn_left = nullptr;
    s.build();
    s.w.step();
    s.pm->Left_fun();
    s.pm->Right_fun();
    s.w.step(10);
    EXPECT_EQ(s.click->play_count(), 2);
    bool reported = false;
    for (const auto& line : s.w.log.lines())
        if (line.find("Camera_Target is empty") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);
}

TEST(StageCamera, CirclesAroundItsTargetFacingIt) {
    GameWorld w;
    SceneObject& target = w.object("target");
    SceneObject& cam = w.object("cam");
    cam.set_position({0, 0, -10});
    auto& c = w.add<Camera_target_player_Selection>(cam);
    c.target = target;
    c.speed = 2;
    w.build(target);
    w.build(cam);
    w.step();  // first frame and one tick
    // One tick at speed 2 and 60 frames a second moves the camera 2/60, about 0.033 units.
    EXPECT_NEAR(cam.position().x, 2.0f / 60.0f, 1e-5f);  // along its own right axis (+X here)
    EXPECT_NEAR(cam.position().z, -10.0f, 1e-5f);
    w.step_seconds(10);
    const Vec3 to_target = normalized(target.position() - cam.position());
    EXPECT_NEAR(dot(cam.forward(), to_target), 1.0f, 1e-4f);
    // Travelled round the target by roughly 20 units of arc at about radius 10.
    const float angle = std::atan2(cam.position().x, -cam.position().z);
    // 20 units of arc at radius 10 make about 2 radians, measured from the starting point on -Z;
    // the bound of 1.5 leaves room.
    EXPECT_GT(angle, 1.5f);
    // Every tick is a short straight move sideways, which adds a little to the radius, about 0.03
    // over ten seconds, well within the tolerance.
    EXPECT_NEAR(length(cam.position()), 10.0f, 0.2f);
}

// Sixty frames at speed 3 add up to 3 units along X. With nothing to face, the camera keeps its
// rotation, so the path stays straight.
TEST(StageCamera, WithoutATargetItOnlyDrifts) {
    GameWorld w;
    SceneObject& cam = w.object("cam");
    auto& c = w.add<Camera_target_player_Selection>(cam);
    c.speed = 3;
    w.build(cam);
    w.step(60);
    EXPECT_NEAR(cam.position().x, 3.0f, 1e-3f);
    EXPECT_EQ(cam.rotation(), Quat{});
}

}  // namespace
