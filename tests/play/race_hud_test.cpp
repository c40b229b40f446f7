// The race information of the shipped game as a player sees it: the countdown
// over the fly-over's last three seconds with the release where it always was,
// "Go!" at once on a skip, and the result panel's place, time and best time.
#include <gtest/gtest.h>

#include <string>

#include "autoplay/AutoplayBot.h"
#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/engine.h"
#include "platform/navigation/nav_agent.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/saved_key_names.h"
#include "support/main_menu.h"

namespace {

struct Shipped : testing_support::MainMenu {
    play::Level_manager& lm() { return *scene().find<play::Level_manager>(); }
    // The countdown as shown: its text while it is up, "" while it is hidden.
    std::string countdown() {
        platform::SceneObject& c = at("UI/Countdown");
        if (!c.live()) return "";
        return c.children().front()->get<platform::Text>()->text;
    }
    std::string text(const std::string& path) { return at(path).get<platform::Text>()->text; }
    bool racers_running() {
        for (auto* r : scene().tagged("Racer"))
            if (!r->get<platform::NavAgent>()->has_target()) return false;
        return !scene().tagged("Racer").empty();
    }
};

TEST(RaceHud, CountdownRunsOverTheFlyOversLastSecondsAndTheReleaseKeepsItsTime) {
    Shipped g;
    g.lm().OnLevel_fun(0);
    const float start = g.scene().clock().time;
    // What the player sees at each moment after the course start, and whether the racers run.
    struct Moment {
        float at_s;
        const char* shown;
        bool running;
    };
    const Moment moments[] = {{5.0f, "", false},   {12.5f, "", false}, {13.2f, "3", false}, {14.2f, "2", false},
                              {15.2f, "1", false}, {15.9f, "1", false}, {16.1f, "Go!", true}, {16.9f, "Go!", true},
                              {17.3f, "", true}};
    for (const Moment& m : moments) {
        while (g.scene().clock().time - start < m.at_s) g.frames(1);
        EXPECT_EQ(g.countdown(), m.shown) << "at " << m.at_s << " s";
        EXPECT_EQ(g.racers_running(), m.running) << "at " << m.at_s << " s";
    }
}

TEST(RaceHud, ASkipSaysGoAtOnceAndTheResultPanelGivesPlaceTimeAndBest) {
    Shipped g;
    g.lm().OnLevel_fun(0);
    g.frames(90);
    EXPECT_EQ(g.countdown(), "");
    g.lm().Skip_btn();
    EXPECT_EQ(g.countdown(), "Go!");
    EXPECT_TRUE(g.racers_running());
    EXPECT_EQ(g.text("UI/GamePlay/RaceInfo/Place"), "1st / 5") << "all five stand at the start line";

    autoplay::AutoplayBot::install(g.scene()).enabled = true;
    auto* win = play::GameManager_AR::instance()->Level_win_Panel.get();
    for (int i = 0; i < 60 * 60 && !win->active_self(); ++i) g.frames(1);
    ASSERT_TRUE(win->active_self()) << "the bot wins the first course";
    EXPECT_EQ(g.text("UI/Win/Result/Place"), "1st of 5");
    const std::string time = g.text("UI/Win/Result/Time");
    EXPECT_EQ(time.rfind("Time ", 0), 0u) << time;
    EXPECT_EQ(g.text("UI/Win/Result/Best"), "New best!") << "the first finish is the best";
    const auto record = g.engine.keys().record("Course_1");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(g.text("UI/CourseSelection/Card_1/Best"), "Best " + time.substr(5));
    EXPECT_EQ(g.text("UI/CourseSelection/Card_2/Best"), "") << "no time on a course never finished";
}

}  // namespace
