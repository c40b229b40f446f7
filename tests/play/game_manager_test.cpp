/*
 * Drives the game manager's sound, result, pause, retry, home and next calls in a small built
 * world and checks what they leave behind: visible objects, stored keys, sounds, ad requests and
 * log lines. The tests first bring the world into a state, often through the calls a button or a
 * collider would make, and then step simulated time to just before and just after a delay. The ad
 * counter gives the requests since it was last read, so a bare c.interstitials() throws away
 * earlier ones and the order of the reads matters. Stored course numbers are indexes from 0, while
 * cards count from 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/course_world.h"
#include "play/saved_key_names.h"

using namespace play_test;
using play::GameManager_AR;

namespace {

// The instance must stay with the first manager, both right after the second one is built and a
// step later. The extra object is marked as destroyed at once, but its absence from the scene is
// checked only after the step.
TEST(GameManager, SecondManagerDestroysItsOwnObject) {
    CourseWorld c;
    c.build();
    auto& extra = c.w.object("SecondManager");
    c.w.add<GameManager_AR>(extra);
    c.w.build(extra);
    EXPECT_TRUE(extra.destroyed());
    EXPECT_EQ(GameManager_AR::instance(), c.gm);
    c.w.step();
    EXPECT_EQ(GameManager_AR::instance(), c.gm);
    EXPECT_EQ(c.w.scene->find_path("SecondManager"), nullptr);
}

TEST(GameManager, StopAllSoundsStopsOnlyTheMusic) {
    CourseWorld c;
    c.build();
    // The music and the effects all play together first, so a stop that reaches too far shows up
    // as a silent effect.
    for (auto* s : {c.click, c.menu_music, c.selection_music, c.stage_music, c.course_music, c.win_jingle,
                    c.lose_jingle, c.hit})
        s->play();
    c.gm->Stop_All_sounds();
    for (auto* music : {c.menu_music, c.selection_music, c.stage_music, c.course_music})
        EXPECT_FALSE(music->is_playing()) << music->clip;
    for (auto* effect : {c.click, c.win_jingle, c.lose_jingle, c.hit}) EXPECT_TRUE(effect->is_playing()) << effect->clip;
}

// The numbers follow the order of this list. After the call with n, sounds 0 to n have each played
// once and the later ones not at all: with n = 2, the first three counts are 1 and the other five
// 0. That catches a wrong sound as well as a sound played twice.
TEST(GameManager, SoundPlayFromAButtonPlaysTheSoundOfThatNumber) {
    CourseWorld c;
    c.build();
    const std::vector<platform::AudioSource*> in_order = {c.click,       c.menu_music, c.selection_music,
                                                          c.stage_music, c.course_music, c.win_jingle,
                                                          c.lose_jingle, c.hit};
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(c.gm->call("Sound_Play", n));  // as a button bound to it would
        for (int k = 0; k < 8; ++k) EXPECT_EQ(in_order[static_cast<std::size_t>(k)]->play_count(), k <= n ? 1 : 0);
    }
    // 8 is the first number past the end and -1 the last before the start; both are logged and
    // play nothing.
    c.gm->Sound_Play(8);
    c.gm->Sound_Play(-1);
    EXPECT_TRUE(c.logged("GameManager_AR 'GamePlay/Manager': Sound_Play has no sound 8 (there are 8)"));
    EXPECT_TRUE(c.logged("Sound_Play has no sound -1"));
    // The overload that takes a source plays it directly, so the count goes from 1, left by the
    // loop, to 2.
    c.gm->Sound_Play(c.hit);
    EXPECT_EQ(c.hit->play_count(), 2);
}

// The counter goes up only when the course just won equals it: 3 and 3 give 4, while 3 and 1 stay
// at 3. Its top value is 10, one past the last course index 9, and winning course 9 again at 10
// leaves it there. The expected lines show the two stored numbers around "ss", then "call" with
// the new counter when a course opens.
TEST(GameManager, WinningTheHighestOpenCourseOpensTheNext) {
    struct Case {
        int unlocked, current, after;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0, 0, 1, {"0ss0", "call1"}},
        {3, 3, 4, {"3ss3", "call4"}},
        {3, 1, 3, {"3ss1"}},            // a lower course opens nothing
        {9, 9, 10, {"9ss9", "call10"}},  // the last course: all ten open
        {10, 9, 10, {"10ss9"}},
    };
    for (const Case& k : cases) {
        CourseWorld c;
        c.build();
        // Written after the world is built, so the win has to read the numbers at the time of the
        // call.
        c.w.keys.set(play::saved::kUnlockedLevels.name, k.unlocked);
        c.w.keys.set(play::saved::kCurrentLevel.name, k.current);
        c.gm->Level_win_panel_fun();
        EXPECT_EQ(c.w.keys.get(play::saved::kUnlockedLevels.name, -1), k.after) << k.unlocked << " / " << k.current;
        EXPECT_EQ(c.log(), k.lines) << k.unlocked << " / " << k.current;
    }
}

TEST(GameManager, ResultPanelsAppearAfterTheirDelayLengthenedByAPause) {
    struct Case {
        bool win;
        float delay_s;
        float paused_s;
    };
    for (const Case k : {Case{true, 3.0f, 0.0f}, Case{false, 1.0f, 0.0f}, Case{true, 3.0f, 2.0f},
                         Case{false, 1.0f, 2.0f}}) {
        SCOPED_TRACE(std::string(k.win ? "win" : "lose") + " paused " + std::to_string(k.paused_s));
        CourseWorld c;
        c.build();
        c.mobile_controls->set_active(true);
        c.course_music->play();
        SceneObject* panel = k.win ? c.win_panel : c.lose_panel;
        platform::AudioSource* jingle = k.win ? c.win_jingle : c.lose_jingle;
        if (k.win)
            c.gm->Level_win_panel_fun();
        else
            c.gm->Level_Lose_panel_fun();
        EXPECT_FALSE(c.mobile_controls->active_self());
        EXPECT_FALSE(c.course_music->is_playing());
        EXPECT_TRUE(jingle->is_playing());
        // Checked before the pause, whose own click would raise the count.
        EXPECT_EQ(c.click->play_count(), 1);
        float ran = 0;
        if (k.paused_s > 0) {
            c.w.step_seconds(0.5f);
            ran = 0.5f;
            c.gm->Pasue_fun();
            c.w.step_seconds(k.paused_s);
            EXPECT_FALSE(panel->active_self());
            c.gm->Resume_fun();
            // Reading the count also clears it, so the 0 and the 1 expected below belong to the
            // result panel alone.
            EXPECT_EQ(c.interstitials(), 1);  // the pause's own ad
        }
        c.w.step_seconds(k.delay_s - ran - 0.05f);
        EXPECT_FALSE(panel->active_self());
        EXPECT_EQ(c.interstitials(), 0);
        c.w.step_seconds(0.1f);
        EXPECT_TRUE(panel->active_self());
        EXPECT_EQ(c.interstitials(), 1);
    }
}

// Two falls 0.5 s apart each keep their own 1 s delay, ending at 1.0 s and 1.5 s. The first check,
// at 1.05 s, finds one ad; the panel is then hidden by hand, so at 1.55 s only the second flow can
// have brought it back, with one more ad.
TEST(GameManager, EachLoseFlowShowsThePanelAndAsksForItsOwnAd) {
    CourseWorld c;
    c.build();
    c.gm->Level_Lose_panel_fun();
    c.w.step_seconds(0.5f);
    c.gm->Level_Lose_panel_fun();
    c.w.step_seconds(0.55f);
    EXPECT_TRUE(c.lose_panel->active_self());
    EXPECT_EQ(c.interstitials(), 1);
    c.lose_panel->set_active(false);
    c.w.step_seconds(0.5f);
    EXPECT_TRUE(c.lose_panel->active_self());
    EXPECT_EQ(c.interstitials(), 1);
    EXPECT_EQ(c.lose_jingle->play_count(), 2);
}

TEST(GameManager, PauseStopsTimeAndResumeRestartsIt) {
    CourseWorld c;
    c.build();
    c.gm->Pasue_fun();
    EXPECT_TRUE(c.pause_panel->active_self());
    EXPECT_EQ(c.w.scene->clock().time_scale, 0.0f);
    EXPECT_EQ(c.interstitials(), 1);
    c.gm->Resume_fun();
    EXPECT_FALSE(c.pause_panel->active_self());
    EXPECT_EQ(c.w.scene->clock().time_scale, 1.0f);
    c.gm->Resume_fun();  // without a pause: harmless
    EXPECT_FALSE(c.pause_panel->active_self());
    EXPECT_EQ(c.w.scene->clock().time_scale, 1.0f);
    // One click for the pause and one for each of the two resumes, the needless one included.
    EXPECT_EQ(c.click->play_count(), 3);
}

TEST(GameManager, BackAdOnlyAsksForAnAd) {
    CourseWorld c;
    c.build();
    c.gm->Pasue_fun();
    // Drops the pause's own ad request, so that the count below is Back_ad's alone.
    c.interstitials();
    c.gm->Back_ad();
    EXPECT_EQ(c.interstitials(), 1);
    EXPECT_EQ(c.click->play_count(), 1);  // the pause's click only
    EXPECT_EQ(c.w.scene->clock().time_scale, 0.0f);
    EXPECT_TRUE(c.pause_panel->active_self());
}

// Being placed under a course is not enough to be re-armed: the loose hazard is a child of course
// 0 but is not in the manager's list, so its collider stays off.
TEST(GameManager, ResetColliderHereRearmsOnlyTheListedHazards) {
    CourseWorld c;
    auto& loose = c.w.object("LooseHazard", c.courses[0]);
    auto& loose_box = c.w.add<platform::BoxCollider>(loose);
    c.build();
    auto* box = c.box_hazard->get<platform::BoxCollider>();
    auto* ball = c.ball_hazard->get<platform::SphereCollider>();
    box->set_enabled(false);
    ball->set_enabled(false);
    loose_box.set_enabled(false);
    c.gm->Reset_collider_here();
    EXPECT_TRUE(box->enabled());
    EXPECT_TRUE(ball->enabled());
    EXPECT_FALSE(loose_box.enabled());
}

// Gathers what a broken-off race leaves behind, a failed flag, hit hazards, loose capsules and
// stopped time, and then checks that one Retry clears it. No step follows the call, so the
// clearing must be done by the time it returns.
TEST(GameManager, RetryFromPauseRestartsTheCourseArmedAndNotFailed) {
    CourseWorld c;
    c.build();
    c.start_course(0);
    // The intro takes 16 s, so 17 s is one second into the race.
    c.w.step_seconds(17.0f);  // racing; the spawner has released capsules
    ASSERT_GT(c.capsules(), 0);
    // A rival leaving the finish before the player is what marks the race as failed.
    c.finish->get<play::Win_collider>()->on_trigger_exit(*c.group1[0]);
    ASSERT_TRUE(c.gm->isfailed);
    c.box_hazard->get<play::fall_collider>()->on_trigger_enter(*c.hero);
    c.ball_hazard->get<play::fall_collider_Balls>()->on_collision_enter(*c.hero);
    c.w.step_seconds(2.5f);  // the fall is over
    c.gm->Pasue_fun();
    c.interstitials();

    c.gm->Retry_fun();
    EXPECT_EQ(c.w.scene->clock().time_scale, 1.0f);
    EXPECT_FALSE(c.gm->isfailed);
    EXPECT_TRUE(c.box_hazard->get<platform::BoxCollider>()->enabled());
    EXPECT_TRUE(c.ball_hazard->get<platform::SphereCollider>()->enabled());
    EXPECT_EQ(c.capsules(), 0);
    EXPECT_TRUE(c.courses[0]->active_self());
    EXPECT_TRUE(c.hero->active_self());
    EXPECT_FALSE(c.pause_panel->active_self());
    EXPECT_TRUE(c.skip_button->active_self());  // the intro runs again
    EXPECT_FALSE(c.mobile_controls->active_self());
    for (auto* r : c.group1) {
        EXPECT_TRUE(r->active_self());
        // The racers have no target again, because they are released only at the end of the new
        // intro.
        EXPECT_FALSE(c.has_target(r));
    }
    EXPECT_EQ(c.w.keys.get(play::saved::kCurrentLevel.name, -1), 0);
}

TEST(GameManager, HomeFromTheWinPanelLeavesOnlyTheMainMenu) {
    CourseWorld c;
    c.build();
    c.start_course(0);
    c.press(*c.skip_button);
    c.finish->get<play::Win_collider>()->on_trigger_exit(*c.hero);
    // Just past the 3 s delay of the win panel.
    c.w.step_seconds(3.1f);
    ASSERT_TRUE(c.win_panel->active_self());
    c.interstitials();
    // Switched off first, so that finding it on later proves that Home showed it.
    c.main_menu->set_active(false);

    c.gm->Home_fun();
    EXPECT_EQ(c.interstitials(), 1);
    EXPECT_EQ(c.w.scene->clock().time_scale, 1.0f);
    EXPECT_TRUE(c.main_menu->active_self());
    EXPECT_TRUE(c.loading_panel->active_self());
    EXPECT_TRUE(c.stage->active_self());
    EXPECT_TRUE(c.menu_music->is_playing());
    EXPECT_FALSE(c.course_music->is_playing());
    EXPECT_FALSE(c.gameplay_panel->active_self());
    EXPECT_FALSE(c.player_camera->active_self());
    EXPECT_FALSE(c.mobile_controls->active_self());
    EXPECT_FALSE(c.win_cams[0]->active_self());
    EXPECT_FALSE(c.win_particles[0]->active_self());
    EXPECT_FALSE(c.hero->active_self());
    EXPECT_TRUE(c.win_panel->active_self());  // the next course start hides it
    for (auto* course : c.courses) EXPECT_FALSE(course->active_self());
    // The three groups are checked, not just the one that raced: a racer left with a target would
    // still have somewhere to run when it is next shown.
    for (const auto* group : {&c.group1, &c.group2, &c.group3}) {
        for (auto* r : *group) {
            EXPECT_FALSE(r->active_self());
            EXPECT_FALSE(c.has_target(r)) << r->name();
        }
    }
}

// Next does what Home does at once, asking for that one ad, and swaps the main menu for course
// selection 2 s later: not yet at 1.9 s, done at 2.1 s.
TEST(GameManager, NextShowsCourseSelectionTwoSecondsLater) {
    CourseWorld c;
    c.build();
    c.start_course(0);
    c.press(*c.skip_button);
    c.finish->get<play::Win_collider>()->on_trigger_exit(*c.hero);
    c.w.step_seconds(3.1f);
    c.interstitials();

    c.gm->Next_fun();
    EXPECT_EQ(c.interstitials(), 1);  // home's
    EXPECT_TRUE(c.main_menu->active_self());
    EXPECT_FALSE(c.selection_panel->active_self());
    EXPECT_FALSE(c.hero->active_self());
    c.w.step_seconds(1.9f);
    EXPECT_FALSE(c.selection_panel->active_self());
    EXPECT_TRUE(c.main_menu->active_self());
    c.w.step_seconds(0.2f);
    EXPECT_TRUE(c.selection_panel->active_self());
    EXPECT_FALSE(c.main_menu->active_self());
    // The win on course 0 raised the counter from 0 to 1, which opens the cards with index 0 and
    // 1.
    EXPECT_TRUE(c.open(1));  // the win opened the next card
    EXPECT_FALSE(c.open(2));
    EXPECT_FALSE(c.courses[0]->active_self());  // no course starts by itself
}

TEST(GameManager, DestoryAllColonsRemovesOnlyActiveCapsules) {
    CourseWorld c;
    c.build();
    // With no capsule in the scene the call must pass quietly, leaving no line in the log.
    c.gm->Destory_all_Colons();  // none: nothing happens
    EXPECT_TRUE(c.log().empty());
    auto& a = c.w.scene->spawn("CapsuleA");
    auto& b = c.w.scene->spawn("CapsuleB");
    auto& hidden = c.w.object("CapsuleHidden");
    for (auto* o : {&a, &b, &hidden}) o->set_tag("Capsule");
    // Hidden before it is built, so this capsule has the tag but is never active.
    hidden.set_active(false);
    c.w.build(hidden);
    c.gm->Destory_all_Colons();
    // The destroyed capsules are looked for only after a step, when they have left the scene.
    c.w.step();
    EXPECT_EQ(c.w.scene->find_path("CapsuleA"), nullptr);
    EXPECT_EQ(c.w.scene->find_path("CapsuleB"), nullptr);
    EXPECT_EQ(c.w.scene->find_path("CapsuleHidden"), &hidden);
}

// 42 is far outside the ten courses. Retry, Home and the finish each use the stored number for
// their own lookups, and every list must report the bad index instead of reading past its end.
TEST(GameManager, DamagedCurrentLevelIsReportedAndNeverIndexesOutside) {
    CourseWorld c;
    c.build();
    c.w.keys.set(play::saved::kCurrentLevel.name, 42);
    c.gm->Retry_fun();
    c.gm->Home_fun();
    c.finish->get<play::Win_collider>()->on_trigger_exit(*c.hero);
    // Longer than the 16 s intro that Retry started, so the lookups made by its later steps are
    // reached as well.
    c.w.step_seconds(20.0f);
    EXPECT_TRUE(c.logged("GameManager_AR 'GamePlay/Manager': Win_camera has no entry 42 (it has 10)"));
    EXPECT_TRUE(c.logged("Win_Particles has no entry 42"));
    EXPECT_TRUE(c.logged("Level_manager 'GamePlay/Manager': Levels has no entry 42"));
    EXPECT_TRUE(c.logged("Player_level_Spawners has no entry 42"));
    EXPECT_TRUE(c.logged("Level_ani_cams has no entry 42"));
    EXPECT_TRUE(c.logged("Levels_targets has no entry 42"));
}

}  // namespace
