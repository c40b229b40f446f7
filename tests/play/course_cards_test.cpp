/*
 * Checks how the saved unlock counter decides which course cards can be pressed and which locks
 * show, and what a card does once pressed. Each test prepares saved keys and a CourseWorld,
 * triggers a redraw, then reads the buttons, locks, texts and log. A redraw comes from the first
 * frame, from a direct Refresh_fun call, or from the frame after a win. Keys meant for the first
 * redraw have to be written before build(), because by default build() already runs that frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "play/course_world.h"
#include "play/saved_key_names.h"

using namespace play_test;

namespace {

TEST(CourseCards, FirstFrameRedrawOpensCardsUpToTheCounter) {
    struct Case {
        int counter;
        int open;  // cards 0 .. open - 1 open, the rest locked
    };
    // The counter holds the highest open index, so 3 opens cards 0 to 3, four in all. Below zero
    // nothing opens, and 10 or 12 stops at the ten cards there are.
    const Case cases[] = {{-1, 0}, {0, 1}, {3, 4}, {9, 10}, {10, 10}, {12, 10}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.counter);
        CourseWorld c;
        c.w.keys.set(play::saved::kUnlockedLevels.name, k.counter);
        // Leaves the first frame to the step below. build() takes the log lines so far, so the
        // lines read next come from that frame alone.
        c.build(false);
        c.w.step();
        const auto lines = c.log();
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::to_string(k.counter)), lines.end());
        for (int j = 0; j < kCourses; ++j) {
            const bool expect_open = j < k.open;
            EXPECT_EQ(c.open(j), expect_open) << "card " << j;
            EXPECT_EQ(c.locks[static_cast<std::size_t>(j)]->active_self(), !expect_open) << "lock " << j;
        }
        EXPECT_FALSE(c.logged("has no entry"));  // nothing past the arrays is touched
    }
}

TEST(CourseCards, ALockedCardDoesNotReact) {
    CourseWorld c;
    c.build();
    c.selection_panel->set_active(true);
    EXPECT_FALSE(c.press(*c.cards[2]));
    // The fallback -1 tells a key that was never written from course 0, which is a valid value.
    EXPECT_EQ(c.w.keys.get(play::saved::kCurrentLevel.name, -1), -1);
    EXPECT_FALSE(c.courses[2]->active_self());
    EXPECT_EQ(c.click->play_count(), 0);
    EXPECT_TRUE(c.press(*c.cards[0]));
    EXPECT_EQ(c.w.keys.get(play::saved::kCurrentLevel.name, -1), 0);
}

TEST(CourseCards, AnOpenCardStartsItsCourse) {
    CourseWorld c;
    c.w.keys.set(play::saved::kUnlockedLevels.name, 3);
    c.build();
    c.selection_panel->set_active(true);
    ASSERT_TRUE(c.press(*c.cards[3]));
    EXPECT_EQ(c.w.keys.get(play::saved::kCurrentLevel.name, -1), 3);
    EXPECT_TRUE(c.courses[3]->active_self());
    for (std::size_t i = 0; i < c.group1.size(); ++i)
        EXPECT_TRUE(near(c.group1[i]->position(), c.racer_spawns[3][i]->position()));
    c.w.step_seconds(1.05f);
    EXPECT_TRUE(c.fly_cams[3]->active_self());
    c.press(*c.skip_button);
    EXPECT_EQ(c.target_of(c.group1[0]), c.targets[3]);
}

TEST(CourseCards, AWinRedrawsOnTheNextFrameEvenWithThePanelHidden) {
    CourseWorld c;
    c.build();
    // The win is credited to course 0, so card 1 is the one that opens and card 2 has to stay
    // locked.
    c.w.keys.set(play::saved::kCurrentLevel.name, 0);
    ASSERT_FALSE(c.selection_panel->active_self());
    c.gm->Level_win_panel_fun();
    EXPECT_TRUE(c.lm->isRefresh);
    EXPECT_FALSE(c.open(1));  // nothing changes at once
    c.w.step();
    EXPECT_FALSE(c.lm->isRefresh);
    EXPECT_TRUE(c.open(1));
    EXPECT_FALSE(c.locks[1]->active_self());
    EXPECT_FALSE(c.open(2));
}

TEST(CourseCards, RedrawLocksAgainWhenTheCounterWentDown) {
    CourseWorld c;
    c.w.keys.set(play::saved::kUnlockedLevels.name, 5);
    c.build();
    ASSERT_TRUE(c.open(5));
    // Going from 5 to 1 must close cards 2 to 5 again, so a redraw has to set both states and not
    // just open cards.
    c.w.keys.set(play::saved::kUnlockedLevels.name, 1);
    c.lm->Refresh_fun();
    EXPECT_TRUE(c.open(1));
    EXPECT_FALSE(c.open(2));
    EXPECT_TRUE(c.locks[5]->active_self());
}

TEST(CourseCards, EachCardShowsItsCoursesBestTime) {
    CourseWorld c;
    // Card 2's line is a label on a backdrop: its text is the first child's.
    std::vector<platform::Text*> lines;
    for (int j = 0; j < 3; ++j) {
        auto& line = c.w.object("Best", c.cards[static_cast<std::size_t>(j)]);
        auto& label = j == 2 ? c.w.object("Label", &line) : line;
        lines.push_back(&c.w.add<platform::Text>(label));
        c.lm->Card_best_texts.push_back(line);
    }
    // Times show one decimal, and minutes appear from a minute up: 41.26 becomes 41.3, while 65.24
    // is 1 minute 5.24 and reads 1:05.2. Course 1 gets no record yet.
    c.w.keys.set_record(play::saved::course_record(0).name, platform::SavedRecord{41.26f, {}});
    c.w.keys.set_record(play::saved::course_record(2).name, platform::SavedRecord{65.24f, {}});
    c.build();
    EXPECT_EQ(lines[0]->text, "Best 41.3 s");
    EXPECT_EQ(lines[1]->text, "") << "a course never finished";
    EXPECT_EQ(lines[2]->text, "Best 1:05.2");
    // A new best is written again when asked (by the race tracker at the finish).
    c.w.keys.set_record(play::saved::course_record(1).name, platform::SavedRecord{39.8f, {}});
    EXPECT_EQ(lines[1]->text, "");
    c.lm->show_best_times();
    EXPECT_EQ(lines[1]->text, "Best 39.8 s");
}

}  // namespace
