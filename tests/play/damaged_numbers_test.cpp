// Numbers from a damaged or hand-edited store, or from a miswired button, at
// the very ends of the integer range: the course flows do no arithmetic on
// them that could overflow, and each lands where the damaged-index rules of
// the game put it (the nearest card, no course opened, every lookup
// reported and skipped), with a log line.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "play/course_world.h"
#include "play/saved_key_names.h"

using namespace play_test;

namespace {

TEST(DamagedNumbers, ExtremeSavedValuesAndCardNumbersNeverOverflow) {
    auto win = [](CourseWorld& c) { c.gm->Level_win_panel_fun(); };
    auto retry = [](CourseWorld& c) { c.gm->Retry_fun(); };
    auto card = [](int number) { return [number](CourseWorld& c) { c.lm->Level_selection_fun(number); }; };
    struct Case {
        const char* name;
        int unlocked, current;  // stored before
        std::function<void(CourseWorld&)> act;
        int unlocked_after, current_after;
        int open_cards;      // after the next frame's redraw
        int course_shown;    // -1: none
        const char* logged;  // a line holding this
    };
    const Case cases[] = {
        // A win opens the next course only from a course index; the counter never wraps round.
        {"win at INT_MAX", INT_MAX, INT_MAX, win, INT_MAX, INT_MAX, kCourses, -1,
         "Current_Level 2147483647 is not a course index (there are 10); the win opens no course"},
        {"win at INT_MIN", INT_MIN, INT_MIN, win, INT_MIN, INT_MIN, 0, -1,
         "Current_Level -2147483648 is not a course index"},
        {"win past the last course", 12, 12, win, 12, 12, kCourses, -1, "Current_Level 12 is not a course index"},
        // A retry of a course index no course has: every lookup reported and skipped.
        {"retry at INT_MAX", 3, INT_MAX, retry, 3, INT_MAX, 4, -1, "Levels has no entry 2147483647 (it has 10)"},
        {"retry at INT_MIN", 3, INT_MIN, retry, 3, INT_MIN, 4, -1, "Player_level_Spawners has no entry -2147483648"},
        // A card number no card has: the nearest card's course.
        {"card INT_MIN", 0, 5, card(INT_MIN), 0, 0, 1, 0,
         "Level_selection_fun has no card -2147483648 (the cards are 1 to 10); card 1 is used"},
        {"card 0", 0, 5, card(0), 0, 0, 1, 0, "Level_selection_fun has no card 0"},
        {"card 11", 9, 5, card(11), 9, 9, kCourses, 9, "Level_selection_fun has no card 11"},
        {"card INT_MAX", 9, 5, card(INT_MAX), 9, 9, kCourses, 9,
         "Level_selection_fun has no card 2147483647 (the cards are 1 to 10); card 10 is used"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CourseWorld c;
        c.w.keys.set(play::saved::kUnlockedLevels.name, k.unlocked);
        c.w.keys.set(play::saved::kCurrentLevel.name, k.current);
        c.build();
        const std::vector<Vec3> stood = {c.group1[0]->position(), c.group1[1]->position()};
        k.act(c);
        c.w.step();
        EXPECT_EQ(c.w.keys.get(play::saved::kUnlockedLevels.name, -1), k.unlocked_after);
        EXPECT_EQ(c.w.keys.get(play::saved::kCurrentLevel.name, -1), k.current_after);
        int open = 0;
        for (int j = 0; j < kCourses; ++j) open += c.open(j) ? 1 : 0;
        EXPECT_EQ(open, k.open_cards);
        for (int j = 0; j < kCourses; ++j)
            EXPECT_EQ(c.courses[static_cast<std::size_t>(j)]->active_self(), j == k.course_shown) << "course " << j;
        if (k.act.target_type() == typeid(retry)) {
            // No spawn points for a course that is not there: the racers show where they stood.
            for (std::size_t i = 0; i < stood.size(); ++i) {
                EXPECT_TRUE(c.group1[i]->active_self());
                EXPECT_TRUE(near(c.group1[i]->position(), stood[i]));
            }
        }
        EXPECT_TRUE(c.logged(k.logged)) << k.logged;
    }
}

}  // namespace
