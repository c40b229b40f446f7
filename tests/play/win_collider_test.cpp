/*
 * Calls the finish line's exit handler for chosen objects in a chosen order and checks what
 * follows: cameras, sounds, log lines, opened courses and panels. A racer's exit sets isfailed on
 * the game manager, and the player's next exit reads as a win or a loss by that flag. The panels
 * come some time after the exit, so the tests step the clock before looking at them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/course_world.h"
#include "play/saved_key_names.h"

using namespace play_test;

namespace {

// Course 0 started and its intro skipped: the race is on.
struct Racing : CourseWorld {
    // The last two calls throw away the ads and log lines of the start, so the tests see only what
    // the finish causes.
    Racing() {
        build();
        start_course(0);
        press(*skip_button);
        interstitials();
        log();
    }
    play::Win_collider& line() { return *finish->get<play::Win_collider>(); }
    // Calls the handler directly, so no physics or movement decides who leaves first.
    void leaves(SceneObject* who) { line().on_trigger_exit(*who); }
};

TEST(WinCollider, PlayerFirstWins) {
    Racing c;
    c.leaves(c.hero);
    EXPECT_TRUE(c.win_cams[0]->active_self());
    EXPECT_TRUE(c.win_particles[0]->active_self());
    EXPECT_FALSE(c.player_camera->active_self());
    EXPECT_EQ(c.log(), (std::vector<std::string>{"00", "Player comes to win point", "0ss0", "call1"}));
    EXPECT_TRUE(c.win_jingle->is_playing());
    // The fallback of -1 tells a key that was never stored from a stored 0.
    EXPECT_EQ(c.w.keys.get(play::saved::kUnlockedLevels.name, -1), 1);
    c.w.step_seconds(3.05f);
    EXPECT_TRUE(c.win_panel->active_self());
    EXPECT_FALSE(c.lose_panel->active_self());
    EXPECT_EQ(c.interstitials(), 1);
}

TEST(WinCollider, ARacerFirstThenThePlayerLoses) {
    Racing c;
    c.leaves(c.group1[0]);
    EXPECT_TRUE(c.gm->isfailed);
    EXPECT_EQ(c.line().count, 1);
    EXPECT_EQ(c.log(), (std::vector<std::string>{"Racer comes to win point"}));
    c.leaves(c.hero);
    EXPECT_FALSE(c.win_cams[0]->active_self());
    EXPECT_TRUE(c.player_camera->active_self());
    EXPECT_TRUE(c.lose_jingle->is_playing());
    EXPECT_FALSE(c.win_jingle->is_playing());
    EXPECT_EQ(c.w.keys.get(play::saved::kUnlockedLevels.name, -1), 0);
    c.w.step_seconds(1.05f);
    EXPECT_TRUE(c.lose_panel->active_self());
    // Now 4.05 s after the exit, beyond the 3.05 s by which a win shows its panel, so no win is
    // still on its way.
    c.w.step_seconds(3.0f);
    EXPECT_FALSE(c.win_panel->active_self());
}

// The count stays at 1 and a single line is logged, so later racers do not add up.
TEST(WinCollider, OnlyTheFirstOfThreeRacersCounts) {
    Racing c;
    c.leaves(c.group1[0]);
    c.leaves(c.group1[1]);
    c.leaves(c.group2[0]);
    EXPECT_EQ(c.line().count, 1);
    EXPECT_EQ(c.log(), (std::vector<std::string>{"Racer comes to win point"}));
}

// The win's delayed panel is not cancelled by the loss: the losing panel is up after 1.05 s, the
// winning one after 3.05 s, and each flow shows its own ad.
TEST(WinCollider, ARacerAfterTheWinMakesTheNextPlayerExitLose) {
    Racing c;
    c.leaves(c.hero);
    c.leaves(c.group1[0]);
    EXPECT_TRUE(c.gm->isfailed);
    c.leaves(c.hero);
    EXPECT_EQ(c.lose_jingle->play_count(), 1);
    c.w.step_seconds(1.05f);
    EXPECT_TRUE(c.lose_panel->active_self());
    EXPECT_FALSE(c.win_panel->active_self());
    c.w.step_seconds(2.0f);
    EXPECT_TRUE(c.win_panel->active_self());  // both flows run to their end
    EXPECT_EQ(c.interstitials(), 2);
}

TEST(WinCollider, LeavingTwiceWinsTwiceButOpensOneCourse) {
    Racing c;
    c.leaves(c.hero);
    c.leaves(c.hero);
    // Still 1 after the second exit: winning the same course again does not open a further one.
    EXPECT_EQ(c.w.keys.get(play::saved::kUnlockedLevels.name, -1), 1);
    EXPECT_EQ(c.log(), (std::vector<std::string>{"00", "Player comes to win point", "0ss0", "call1", "00",
                                                 "Player comes to win point", "1ss0"}));
    c.w.step_seconds(3.05f);
    EXPECT_EQ(c.interstitials(), 2);
    EXPECT_EQ(c.win_jingle->play_count(), 2);
}

// Covers both a foreign tag and an object that was given none.
TEST(WinCollider, OtherTagsAreIgnored) {
    Racing c;
    auto& capsule = c.w.scene->spawn("Stray");
    capsule.set_tag("Capsule");
    auto& plain = c.w.scene->spawn("Plain");
    c.leaves(&capsule);
    c.leaves(&plain);
    EXPECT_FALSE(c.gm->isfailed);
    EXPECT_EQ(c.line().count, 0);
    EXPECT_FALSE(c.win_cams[0]->active_self());
    EXPECT_TRUE(c.log().empty());
}

TEST(WinCollider, RetryClearsTheRacersWinSoTheNextRunCanBeWon) {
    Racing c;
    c.leaves(c.group1[0]);
    c.leaves(c.hero);  // lost
    c.w.step_seconds(1.1f);
    ASSERT_TRUE(c.lose_panel->active_self());
    c.gm->Retry_fun();  // the course's spawner clears isfailed as the course shows again
    EXPECT_FALSE(c.gm->isfailed);
    EXPECT_FALSE(c.lose_panel->active_self());
    // The retry plays the intro again, so it is skipped as in the first run.
    c.press(*c.skip_button);
    c.log();
    c.leaves(c.hero);
    EXPECT_TRUE(c.win_cams[0]->active_self());
    // The loss opened nothing, so this 1 comes from the second run.
    EXPECT_EQ(c.w.keys.get(play::saved::kUnlockedLevels.name, -1), 1);
    c.w.step_seconds(3.05f);
    EXPECT_TRUE(c.win_panel->active_self());
}

}  // namespace
