// What the result panels of the shipped game say about a run of course 1:
// a win, a finish behind a racer, a fall off the course, with and without a
// best time kept from before. A best is a won run's time only; the result
// panel's place is the race panel's; a fall says that the runner fell. The
// panel says what the run earned in stars, and the wallet has them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "build_settings.h"
#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/engine.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/Fall_Collider_Fail.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/Race_tracker.h"
#include "play/Star_wallet.h"
#include "play/Win_collider.h"
#include "play/saved_key_names.h"
#include "support/main_menu.h"

namespace {

using play::GameManager_AR;

struct Course1 : testing_support::MainMenu {
    std::string text(const std::string& path) {
        platform::SceneObject& o = at(path);
        if (auto* t = o.get<platform::Text>()) return t->text;
        return o.children().front()->get<platform::Text>()->text;
    }
    template <class T>
    T& on_course() {
        for (const auto& o : scene().objects()) {
            if (o->path().rfind("Courses/Course_1/", 0) != 0) continue;
            if (T* c = o->get<T>()) return *c;
        }
        throw std::runtime_error("course 1 has no such component");
    }
    platform::SceneObject& runner() { return at("Characters/Runner_0"); }
    platform::SceneObject& racer() { return at("Racers/Racer_1_0"); }
    void start() {
        GameManager_AR::instance()->Retry_fun();  // the course root shown afresh: isfailed cleared
        frames(2);
        scene().find<play::Level_manager>()->Skip_btn();
        frames(2);
    }
};

// The stars of a run that earned for these reasons, at the build's amounts.
play::Race_stars stars_for(bool finish, bool win, bool first_win, bool new_best) {
    play::Race_stars s;
    s.finish = finish ? build_settings::kStarsForFinish : 0;
    s.win = win ? build_settings::kStarsForWin : 0;
    s.first_win = first_win ? build_settings::kStarsForFirstWin : 0;
    s.new_best = new_best ? build_settings::kStarsForNewBest : 0;
    return s;
}

TEST(RaceResults, PanelsSayWhatHappenedAndOnlyAWinSetsABest) {
    struct Case {
        const char* what;
        std::optional<double> kept_best;  // s, the record before the run
        const char* ending;               // "win", "beaten" (a racer through first) or "fall"
        const char* panel;                // the result panel shown
        const char* title;                // the lose panel's title ("" for a win)
        const char* place;                // on the result panel
        const char* best;                 // on the result panel
        std::optional<double> best_after; // the record after (nullopt: none; -1: this run's time)
        play::Race_stars earned;          // on the result panel and into the wallet
    };
    // The cases run in order on one game: only the first win opens course 2.
    const Case cases[] = {
        {"first win", std::nullopt, "win", "UI/Win", "", "1st of 5", "New best!", -1, stars_for(true, true, true, true)},
        {"win faster than the kept best", 500.0, "win", "UI/Win", "", "1st of 5", "New best!", -1, stars_for(true, true, false, true)},
        {"win slower than the kept best", 1.0, "win", "UI/Win", "", "1st of 5", "Best 1.0 s", 1.0, stars_for(true, true, false, false)},
        {"beaten, nothing kept", std::nullopt, "beaten", "UI/Lose", "So close! Try again", "2nd of 5", "", std::nullopt,
         stars_for(true, false, false, false)},
        {"beaten faster than the kept best", 500.0, "beaten", "UI/Lose", "So close! Try again", "2nd of 5", "Best 8:20.0", 500.0,
         stars_for(true, false, false, false)},
        {"a fall, nothing kept", std::nullopt, "fall", "UI/Lose", "You fell! Try again", "Off the course", "", std::nullopt, {}},
        {"a fall with a best kept", 30.0, "fall", "UI/Lose", "You fell! Try again", "Off the course", "Best 30.0 s", 30.0, {}},
    };
    Course1 g;
    const std::string record(play::saved::course_record(0).name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::SavedRecord r;
        r.value = c.kept_best.value_or(0);  // 0 reads as no best time
        g.engine.keys().set_record(record, r);
        auto* wallet = g.scene().find<play::Star_wallet>();
        ASSERT_NE(wallet, nullptr);
        const int stars_before = wallet->balance();
        g.start();
        g.frames(120);
        const std::string ending = c.ending;
        if (ending == "fall") {
            g.on_course<play::Fall_Collider_Fail>().on_trigger_enter(g.runner());
        } else {
            if (ending == "beaten") g.on_course<play::Win_collider>().on_trigger_exit(g.racer());
            g.on_course<play::Win_collider>().on_trigger_exit(g.runner());
        }
        g.frames(200);  // past both panels' delays
        ASSERT_TRUE(g.at(c.panel).active_self());
        EXPECT_FALSE(g.at(ending == "win" ? "UI/Lose" : "UI/Win").active_self());
        if (*c.title) {
            EXPECT_EQ(g.text("UI/Lose/Title"), c.title);
        }
        EXPECT_EQ(g.text(std::string(c.panel) + "/Result/Place"), c.place);
        EXPECT_EQ(g.text(std::string(c.panel) + "/Result/Best"), c.best);
        EXPECT_EQ(g.text(std::string(c.panel) + "/Earned"), c.earned.text());
        EXPECT_EQ(wallet->balance() - stars_before, c.earned.total());
        g.frames(40);  // the wallet counts up once the panel shows
        EXPECT_EQ(g.text(std::string(c.panel) + "/Wallet/Label"), play::Star_wallet::label(wallet->balance()));
        // The race panel under it says the same place.
        if (ending != "fall") {
            const std::string shown = g.text("UI/GamePlay/RaceInfo/Place");
            EXPECT_EQ(shown.substr(0, 3), std::string(c.place).substr(0, 3)) << shown;
        }
        const auto kept = play::Race_tracker::best_time(&g.engine.keys(), 0);
        if (!c.best_after) {
            EXPECT_FALSE(kept.has_value()) << "a lost run was kept as a best: " << *kept;
        } else {
            ASSERT_TRUE(kept.has_value());
            const auto run = g.scene().find<play::Race_tracker>()->player_time();
            ASSERT_TRUE(run.has_value() || *c.best_after >= 0);
            EXPECT_NEAR(*kept, *c.best_after < 0 ? *run : *c.best_after, 1e-3);
        }
    }
}

}  // namespace
