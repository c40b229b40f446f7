/*
 * Checks how a course starts: a card or a direct call places the player and a group of racers, a
 * fly-over intro follows, and its end or a skip hands the racers their target. The intro has three
 * steps, at the start, 1 s later and 15 s after that, and each writes an "s" to the log. Counting
 * those lines therefore shows which steps ran. Reading the log empties it, so a count covers only
 * what came since the last read. Times are checked 0.05 s either side of a step, which leaves room
 * for frame rounding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "play/course_world.h"
#include "play/saved_key_names.h"

using namespace play_test;

namespace {

// Matches whole lines only, so a line such as "0ss0" does not count as an "s".
int count_lines(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// Card numbers count from 1 and course indexes from 0. The panels and the music are first set to
// the opposite of what a start should leave, so that each check proves a change and not a state
// that happened to be right.
TEST(LevelManager, CardOneStartsCourseZero) {
    CourseWorld c;
    c.build();
    const platform::Quat facing = platform::Quat::euler({0, 90, 0});
    c.hero->set_rotation(facing);
    c.menu_music->play();
    c.gameplay_panel->set_active(false);
    c.selection_panel->set_active(true);
    c.win_panel->set_active(true);
    c.lose_panel->set_active(true);

    ASSERT_TRUE(c.press(*c.cards[0]));
    EXPECT_EQ(c.w.keys.get(play::saved::kCurrentLevel.name, -1), 0);
    EXPECT_EQ(c.w.keys.get(play::saved::kCurrentCam.name, -1), 0);
    // Only the first intro step has run; the fly-over and the release log theirs later.
    EXPECT_EQ(c.log(), (std::vector<std::string>{"s"}));
    EXPECT_EQ(c.click->play_count(), 3);  // once before the course music, twice after
    EXPECT_TRUE(c.course_music->is_playing());
    EXPECT_FALSE(c.menu_music->is_playing());

    EXPECT_TRUE(c.courses[0]->active_self());
    for (int i = 1; i < kCourses; ++i) EXPECT_FALSE(c.courses[static_cast<std::size_t>(i)]->active_self());
    EXPECT_TRUE(c.hero->active_self());
    EXPECT_TRUE(near(c.hero->position(), c.player_spawns[0]->position()));
    EXPECT_EQ(c.hero->rotation(), platform::normalized(facing));  // only the position is copied
    for (std::size_t i = 0; i < c.group1.size(); ++i) {
        EXPECT_TRUE(c.group1[i]->active_self());
        EXPECT_TRUE(near(c.group1[i]->position(), c.racer_spawns[0][i]->position()));
        // Placed but not yet released: racers get a target only when the intro ends or is skipped.
        EXPECT_FALSE(c.has_target(c.group1[i]));
    }
    for (auto* r : c.group2) EXPECT_FALSE(r->active_self());

    EXPECT_TRUE(c.loading_panel->active_self());
    EXPECT_FALSE(c.selection_panel->active_self());
    EXPECT_TRUE(c.gameplay_panel->active_self());
    EXPECT_FALSE(c.stage->active_self());
    EXPECT_TRUE(c.player_camera->active_self());
    EXPECT_FALSE(c.mobile_controls->active_self());
    EXPECT_TRUE(c.skip_button->active_self());
    EXPECT_FALSE(c.win_panel->active_self());
    EXPECT_FALSE(c.lose_panel->active_self());
    EXPECT_FALSE(c.pause_panel->active_self());
}

// The fly-over starts at 1 s and ends at 16 s. It is checked at 0.95 and 1.05 s, then at 15.95 and
// 16.05 s, so a step that comes early or late by more than a few frames fails.
TEST(LevelManager, IntroFliesOverAfterOneSecondAndRacesFifteenSecondsLater) {
    CourseWorld c;
    c.build();
    c.start_course(0);
    c.w.step_seconds(0.95f);
    EXPECT_FALSE(c.fly_cams[0]->active_self());
    EXPECT_TRUE(c.player_camera->active_self());
    EXPECT_TRUE(c.gameplay_panel->active_self());

    c.w.step_seconds(0.1f);  // 1.05 s
    EXPECT_TRUE(c.fly_cams[0]->active_self());
    EXPECT_FALSE(c.player_camera->active_self());
    EXPECT_FALSE(c.gameplay_panel->active_self());
    EXPECT_FALSE(c.mobile_controls->active_self());
    EXPECT_TRUE(c.skip_button->active_self());

    c.w.step_seconds(14.9f);  // 15.95 s
    EXPECT_TRUE(c.fly_cams[0]->active_self());
    EXPECT_FALSE(c.has_target(c.group1[0]));

    c.w.step_seconds(0.1f);  // 16.05 s
    EXPECT_FALSE(c.fly_cams[0]->active_self());
    EXPECT_TRUE(c.player_camera->active_self());
    EXPECT_TRUE(c.mobile_controls->active_self());
    EXPECT_FALSE(c.skip_button->active_self());
    EXPECT_TRUE(c.gameplay_panel->active_self());
    for (auto* r : c.group1) EXPECT_EQ(c.target_of(r), c.targets[0]);
    for (auto* r : c.group2) EXPECT_FALSE(c.has_target(r));  // not live at the release
    EXPECT_EQ(c.log(), (std::vector<std::string>{"s", "s", "s"}));
}

// The intro waits on game time, so 30 s of pause add nothing. With 0.5 s run before it, 0.45 s
// more makes 0.95 s and no fly-over, and another 0.1 s makes 1.05 s and starts it. The race then
// begins at 16.05 s.
TEST(LevelManager, APausedIntroHoldsUntilResumed) {
    CourseWorld c;
    c.build();
    c.start_course(0);
    c.w.step_seconds(0.5f);
    c.gm->Pasue_fun();
    c.w.step_seconds(30.0f);
    EXPECT_FALSE(c.fly_cams[0]->active_self());
    EXPECT_TRUE(c.skip_button->active_self());
    c.gm->Resume_fun();
    c.w.step_seconds(0.45f);
    EXPECT_FALSE(c.fly_cams[0]->active_self());
    c.w.step_seconds(0.1f);
    EXPECT_TRUE(c.fly_cams[0]->active_self());
    c.w.step_seconds(15.0f);
    EXPECT_FALSE(c.fly_cams[0]->active_self());
    EXPECT_EQ(c.target_of(c.group1[0]), c.targets[0]);
}

TEST(LevelManager, SkipInTheFirstSecondNeverShowsTheFlyOver) {
    CourseWorld c;
    c.build();
    c.start_course(0);
    c.w.step_seconds(0.5f);
    // Empties the log of the first step's "s" and the ad count of earlier requests, so that what
    // is read below comes from the skip or later.
    c.log();
    c.interstitials();
    ASSERT_TRUE(c.press(*c.skip_button));
    EXPECT_EQ(c.interstitials(), 1);
    EXPECT_FALSE(c.skip_button->active_self());
    EXPECT_TRUE(c.gameplay_panel->active_self());
    EXPECT_TRUE(c.player_camera->active_self());
    EXPECT_TRUE(c.mobile_controls->active_self());
    for (auto* r : c.group1) EXPECT_EQ(c.target_of(r), c.targets[0]);
    bool fly_over_seen = false;
    // Looks at each frame for 20 s, past the 16 s at which the intro would have ended, so that
    // even a fly-over shown for a single frame is caught.
    for (int f = 0; f < 20 * 60; ++f) {
        c.w.step();
        fly_over_seen = fly_over_seen || c.fly_cams[0]->active_self() || !c.gameplay_panel->active_self();
    }
    EXPECT_FALSE(fly_over_seen);
    EXPECT_EQ(count_lines(c.log(), "s"), 0);  // steps 2 and 3 never ran
}

// By 5 s two steps have run. The skip does the third one's work itself, so the intro must not log
// a third line when its 16 s are up.
TEST(LevelManager, SkipDuringTheFlyOverSwapsCamerasAtOnce) {
    CourseWorld c;
    c.build();
    c.start_course(0);
    c.w.step_seconds(5.0f);
    ASSERT_TRUE(c.fly_cams[0]->active_self());
    ASSERT_TRUE(c.press(*c.skip_button));
    EXPECT_FALSE(c.fly_cams[0]->active_self());
    EXPECT_TRUE(c.player_camera->active_self());
    EXPECT_TRUE(c.mobile_controls->active_self());
    EXPECT_TRUE(c.gameplay_panel->active_self());
    for (auto* r : c.group1) EXPECT_EQ(c.target_of(r), c.targets[0]);
    EXPECT_FALSE(c.press(*c.skip_button));  // hidden: a second skip cannot happen
    c.w.step_seconds(15.0f);
    EXPECT_EQ(count_lines(c.log(), "s"), 2);
}

// The group number picks who is shown, and the course number less one picks the spawn points:
// group 3 with course 10 uses index 9. A course number outside 1 to 10 still shows the group and
// clears its targets, but leaves it where it stood. A group number outside 1 to 3 places nobody.
TEST(LevelManager, RacerGroupSelectPlacesOnlyTheChosenGroup) {
    struct Case {
        int group, course_number;
        int placed;   // group placed and shown (0: none)
        int spots;    // course index of the spawn points used (-1: not moved)
    };
    const Case cases[] = {
        {1, 1, 1, 0}, {2, 1, 2, 0}, {3, 10, 3, 9}, {1, 11, 1, -1}, {1, 0, 1, -1}, {4, 1, 0, -1}, {0, 3, 0, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("group " + std::to_string(k.group) + " course " + std::to_string(k.course_number));
        CourseWorld c;
        c.build();
        std::vector<std::vector<SceneObject*>*> groups = {&c.group1, &c.group2, &c.group3};
        std::vector<Vec3> before;
        for (auto* g : groups)
            for (auto* r : *g) {
                before.push_back(r->position());
                // Each racer starts with a target, so that clearing it for the chosen group and
                // keeping it for the others can both be seen.
                r->get<platform::NavAgent>()->set_target(c.targets[5]);
            }
        c.lm->Racer_group_select(k.group, k.course_number);
        EXPECT_EQ(c.click->play_count(), 1);
        // Counts through the three groups in the order in which the positions were saved. It
        // advances in the loop header, so the continue below does not put it out of step.
        std::size_t n = 0;
        for (int g = 1; g <= 3; ++g) {
            auto& group = *groups[static_cast<std::size_t>(g - 1)];
            for (std::size_t i = 0; i < group.size(); ++i, ++n) {
                SceneObject* r = group[i];
                if (g != k.placed) {
                    EXPECT_FALSE(r->active_self());
                    EXPECT_TRUE(c.has_target(r));
                    EXPECT_TRUE(near(r->position(), before[n]));
                    continue;
                }
                EXPECT_TRUE(r->active_self());
                EXPECT_FALSE(c.has_target(r));
                const Vec3 expected =
                    k.spots < 0 ? before[n] : c.racer_spawns[static_cast<std::size_t>(k.spots)][i]->position();
                EXPECT_TRUE(near(r->position(), expected));
            }
        }
    }
}

// This world has one character, so 0 is the only valid number and 1 is already the first one past
// the end. The start falls back to character 0 but leaves the stored number alone.
TEST(LevelManager, DamagedCurrentPlayerStartsCharacterZero) {
    for (int stored : {7, 1, -1}) {
        SCOPED_TRACE(stored);
        CourseWorld c;
        c.build();
        c.w.keys.set(play::saved::kCurrentPlayer.name, stored);
        c.start_course(0);
        EXPECT_TRUE(c.hero->active_self());
        EXPECT_TRUE(near(c.hero->position(), c.player_spawns[0]->position()));
        EXPECT_TRUE(c.logged("Current_player " + std::to_string(stored) + " is not a character number (there are 1)"));
        // The fallback of 0 is none of the stored cases, so a key that had been erased would fail
        // here too.
        EXPECT_EQ(c.w.keys.get(play::saved::kCurrentPlayer.name, 0), stored);  // not rewritten
    }
}

// A second start does not cancel the first intro; each runs on its own clock. By 1.05 s the log
// has the first step of both and the first intro's fly-over. The next 16 s bring the second's
// fly-over at 1.5 s, the first's release at 16 s and the second's at 16.5 s.
TEST(LevelManager, AStartDuringAnEarlierIntroLeavesBothRunning) {
    CourseWorld c;
    c.build();
    c.start_course(0);
    c.w.step_seconds(0.5f);
    c.lm->OnLevel_fun(0);
    c.w.step_seconds(0.55f);  // the first intro's fly-over
    EXPECT_TRUE(c.fly_cams[0]->active_self());
    EXPECT_EQ(count_lines(c.log(), "s"), 3);
    c.w.step_seconds(16.0f);
    EXPECT_EQ(count_lines(c.log(), "s"), 3);  // steps 2 and 3 of the second, step 3 of the first
    EXPECT_EQ(c.target_of(c.group1[0]), c.targets[0]);
}

// Lists shorter than the game expects must cost only the entry that is not there. Racer 0 still
// has a spawn point while racer 1 has none, and with no target for the course the racers are shown
// but not sent off.
TEST(LevelManager, ShortWiringIsReportedAndSkipped) {
    CourseWorld c;
    c.build();
    c.gm->Levels_targets.clear();
    c.gm->Level_ani_cams.resize(1);
    c.gm->Racer_spawner_points1.resize(1);
    c.start_course(0);
    c.w.step_seconds(1.1f);
    c.press(*c.skip_button);
    EXPECT_TRUE(c.logged("GameManager_AR 'GamePlay/Manager': Racer_spawner_points1 has no entry 1 (it has 1)"));
    EXPECT_TRUE(c.logged("GameManager_AR 'GamePlay/Manager': Levels_targets has no entry 0 (it has 0)"));
    EXPECT_TRUE(c.group1[1]->active_self());  // shown where it stood
    for (auto* r : c.group1) EXPECT_FALSE(c.has_target(r));

    c.w.keys.set(play::saved::kCurrentLevel.name, 3);
    // The shortened camera list still covers course 0, so course 3 is needed to reach past its
    // end. The lookup comes with the fly-over, hence the wait of just over 1 s.
    c.lm->Levels_animation_cam_fun(3);
    c.w.step_seconds(1.1f);
    EXPECT_TRUE(c.logged("Level_ani_cams has no entry 3 (it has 1)"));
}

}  // namespace
