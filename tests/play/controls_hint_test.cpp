// The one-time hint on how to run and jump.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/input.h"
#include "platform/services/saved_keys.h"
#include "play/Controls_hint.h"
#include "play/saved_key_names.h"
#include "support/shipped_game.h"

namespace {

using testing_support::Game;
using nlohmann::json;

constexpr const char* kHint = "UI/GamePlay/Mobile_controls/Hint";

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
        click("UI/MainMenu/Play");
        g.step(330);
        click("UI/CourseSelection/Card_1");
        g.step(330);
        click("UI/Skip");
        g.step(5);
        ASSERT_TRUE(g.live("UI/GamePlay/Mobile_controls"));
    }
    std::string words() {
        if (g.live(std::string(kHint) + "/Touch")) return "touch";
        if (g.live(std::string(kHint) + "/Keys")) return "keys";
        return "none";
    }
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
        r.g.engine->input().touch_screen = c.touch;
        r.start_course();
        EXPECT_EQ(r.words(), c.words_in_race);
        if (std::string(c.ends) == "tap") r.click(kHint);
        if (std::string(c.ends) == "win") {
            EXPECT_TRUE(r.g.drive({{"cmd", "call"}, {"ref", "GameManager_AR"}, {"op", "Level_win_panel_fun"}})["ok"]);
            r.g.step(200);
        }
        r.g.step(2);
        EXPECT_EQ(r.seen(), c.seen_after);
        if (!*c.ends) continue;
        EXPECT_EQ(r.words(), "none");
        // The next race starts without it.
        EXPECT_TRUE(r.g.drive({{"cmd", "call"}, {"ref", "GameManager_AR"}, {"op", "Retry_fun"}})["ok"]);
        r.g.step(330);
        r.click("UI/Skip");
        r.g.step(5);
        EXPECT_TRUE(r.g.live("UI/GamePlay/Mobile_controls"));
        EXPECT_EQ(r.words(), "none");
    }
}

}  // namespace
