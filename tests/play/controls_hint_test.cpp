// The one-time hint on how to run and jump.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/input.h"
#include "platform/ui/canvas_layout.h"
#include "platform/services/saved_keys.h"
#include "play/Controls_hint.h"
#include "play/saved_key_names.h"
#include "support/shipped_game.h"

namespace {

using testing_support::Game;
using nlohmann::json;

// The hint's root object. It is tapped as a whole, and its children Touch and Keys hold the two
// wordings.
constexpr const char* kHint = "UI/GamePlay/Mobile_controls/Hint";

// A started game with the hint's saved flag set or left unset. The flag is written before
// start_course, so it is in place when the race begins.
struct Race {
    Game g;
    explicit Race(bool seen) {
        g.start();
        EXPECT_TRUE(g.run_until_gameplay());
        if (seen) g.engine->keys().set(play::saved::kControlsHintSeen.name, 1);
        g.step(30);
    }
    void click(const std::string& path) {
        const json r = g.tap(path);
        EXPECT_TRUE(r["ok"]) << path << ": " << r.dump();
    }
    // From the menu into course 1, past its intro, racing.
    void start_course() {
        // The order follows the screens: menu, course card, intro. At 60 frames a second, 330
        // frames give each change of screen 5.5 seconds before the next tap.
        click("UI/MainMenu/Play");
        g.step(330);
        click("UI/CourseSelection/Card_1");
        g.step(330);
        click("UI/Skip");
        g.step(5);
        // A failed ASSERT leaves only this method, and the calling test goes on, so the tests
        // check words() themselves afterwards.
        ASSERT_TRUE(g.live("UI/GamePlay/Mobile_controls"));
    }
    // Tells which wording is live. "none" also comes back when a parent of the hint is hidden, so
    // it proves something only while the controls are live.
    std::string words() {
        if (g.live(std::string(kHint) + "/Touch")) return "touch";
        if (g.live(std::string(kHint) + "/Keys")) return "keys";
        return "none";
    }
    // A key that was never written reads as 0, the same as not seen.
    int seen() { return g.engine->keys().get(play::saved::kControlsHintSeen.name, 0); }
};

TEST(ControlsHint, ShowsOnTheFirstRaceInTheWordsOfTheDeviceUntilTheRaceEndsOrATap) {
    struct Case {
        const char* what;
        bool seen_before, touch;
        const char* ends;  // "win", "tap" or "" (still racing)
        const char* words_in_race;
        int seen_after;
    };
    const Case cases[] = {
        {"fresh install, keyboard", false, false, "", "keys", 0},
        {"fresh install, a finger on the screen", false, true, "", "touch", 0},
        {"a tap hides it for good", false, true, "tap", "touch", 1},
        {"the end of the first race hides it for good", false, false, "win", "keys", 1},
        {"seen before: never again", true, true, "", "none", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Race r(c.seen_before);
        // Set before the course starts, so the hint already has the right device when it first
        // appears.
        r.g.engine->input().touch_screen = c.touch;
        r.start_course();
        EXPECT_EQ(r.words(), c.words_in_race);
        if (std::string(c.ends) == "tap") r.click(kHint);
        if (std::string(c.ends) == "win") {
            // Ends the race by calling the game's win operation directly, which spares the test
            // from running the course.
            EXPECT_TRUE(r.g.drive({{"cmd", "call"}, {"ref", "GameManager_AR"}, {"op", "Level_win_panel_fun"}})["ok"]);
            r.g.step(200);
        }
        r.g.step(2);
        EXPECT_EQ(r.seen(), c.seen_after);
        // An empty string means the race is still on, so there is no ending to check and no retry
        // to make.
        if (!*c.ends) continue;
        EXPECT_EQ(r.words(), "none");
        // The next race starts without it.
        EXPECT_TRUE(r.g.drive({{"cmd", "call"}, {"ref", "GameManager_AR"}, {"op", "Retry_fun"}})["ok"]);
        r.g.step(330);
        r.click("UI/Skip");
        r.g.step(5);
        // Shows that the race's controls are back, so the "none" below is about the hint and not
        // about a hidden parent.
        EXPECT_TRUE(r.g.live("UI/GamePlay/Mobile_controls"));
        EXPECT_EQ(r.words(), "none");
    }
}

TEST(ControlsHint, GoesAtTheFirstMoveOrAfterFourSecondsOfTheRace) {
    struct Case {
        const char* what;
        float move_x, move_y;  // held from the first frame of the race on
        int frames;            // of the race, at 60 a second
        bool shown_after;
    };
    // The two untouched rows lie on either side of four seconds: 210 / 60 = 3.5 and 246 / 60 =
    // 4.1. The 5 frames start_course runs after the skip add less than 0.1 s, which moves neither
    // across. The stick rows last 3 frames, or 0.05 s, so there only the movement can hide the
    // hint.
    const Case cases[] = {
        {"untouched, 3.5 s", 0, 0, 210, true},
        {"untouched, 4.1 s", 0, 0, 246, false},
        {"the stick pushed forward", 0, 1, 3, false},
        {"the stick pushed sideways", -0.6f, 0, 3, false},
        {"a tremble of the stick", 0.1f, 0.1f, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Race r(false);
        r.g.engine->input().touch_screen = true;
        r.start_course();
        ASSERT_EQ(r.words(), "touch");
        // The stick is written again before every frame, so it stays held whatever a step does to
        // the input.
        for (int i = 0; i < c.frames; ++i) {
            r.g.engine->input().move_x = c.move_x;
            r.g.engine->input().move_y = c.move_y;
            r.g.step(1);
        }
        EXPECT_EQ(r.words() != "none", c.shown_after);
        // The flag is saved when the hint goes, not when it appears: while it still shows, the key
        // reads 0.
        EXPECT_EQ(r.seen(), c.shown_after ? 0 : 1);
    }
}

TEST(ControlsHint, SitsBesideTheStickClearOfTheTrackAheadUprightAndSideways) {
    Race r(false);
    r.g.engine->input().touch_screen = true;
    r.start_course();
    // Only the layout is computed for each screen; the running race is the same for both, upright
    // first and then sideways.
    for (const platform::Screen screen : {platform::Screen{390, 844, {}}, platform::Screen{844, 390, {}}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(screen.w)) + "x" + std::to_string(static_cast<int>(screen.h)));
        const auto boxes = platform::layout_widgets(r.g.scene(), screen);
        auto box = [&](const std::string& path) {
            for (const auto& b : boxes)
                if (b.object->path() == path) return b.rect;
            // This failure does not stop the test. The empty rectangle lets the remaining checks
            // run and report too.
            ADD_FAILURE() << path << " is not on screen";
            return platform::Rect{};
        };
        const platform::Rect hint = box(kHint), stick = box("UI/GamePlay/Mobile_controls/Joystick");
        // The track ahead runs up the middle of the screen from the runner:
        // the hint keeps to the stick's side and to the lower part.
        EXPECT_LE(hint.x + hint.w, 0.5f * screen.w) << "the hint reaches the middle of the screen";
        // y grows downwards, so this is a limit on the hint's top edge: about 295 on the 844 high
        // screen and 136.5 on the 390 high one.
        EXPECT_GE(hint.y, 0.35f * screen.h) << "the hint is up where the track ahead is";
        EXPECT_LE(hint.y + hint.h, stick.y + 0.5f) << "the hint covers the stick";
    }
}

}  // namespace
