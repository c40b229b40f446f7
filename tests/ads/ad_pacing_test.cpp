// The shipped game with its own ad SDK: the game asks for a full-screen ad at
// each skip, pause and result as before (every call is still in the SDK's
// call record), but the first two races of a run show none (the ad service
// has the SDK hold them back), and after them the SDK's pacing lets one show
// only after the first minute and then no more than once in each interval
// of the build's settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "game/game.h"
#include "platform/runtime/engine.h"
#include "platform/services/local_ad_sdk.h"
#include "play/GameManager_AR.h"

namespace {

using platform::FullScreenKind;

game::GameOptions seeded(std::uint64_t seed) {
    game::GameOptions o;
    o.seed = seed;
    return o;
}

struct Paced {
    game::Game game{seeded(4)};
    platform::LocalAdSdk& sdk = *game.engine().local_ads();
    Paced() { game.boot_to_gameplay(); }
    double clock() const { return sdk.clock_s(); }
    void run_to(double s) {
        while (clock() < s) game.frames(1);
    }
    // Pause and resume (the pause asks for a full-screen ad); whether one showed.
    bool pause_shows_an_ad() {
        play::GameManager_AR* gm = play::GameManager_AR::instance();
        gm->Pasue_fun();
        game.frames(1);
        const bool shown = sdk.overlay().kind == FullScreenKind::Interstitial;
        sdk.close_overlay();
        gm->Resume_fun();
        game.frames(1);
        return shown;
    }
    int shows_asked() {
        int n = 0;
        for (const std::string& c : sdk.take_calls())
            if (c == std::string("show_interstitial ") + build_settings::kInterstitialAdUnit) ++n;
        return n;
    }
};

TEST(AdPacing, NoFullScreenAdInTheFirstTwoRacesThenOneAnIntervalHoweverOftenTheGameAsks) {
    ASSERT_EQ(build_settings::kFullScreenAdFreeRaces, 2);
    ASSERT_EQ(build_settings::kFirstFullScreenAdAfterSeconds, 60);
    ASSERT_EQ(build_settings::kFullScreenAdIntervalSeconds, 120);
    Paced p;
    // Two long races (past the first minute), a pause every 5 s: asked each
    // time, never shown.
    double t = 0;
    for (int race = 1; race <= 2; ++race) {
        p.game.start_course(race, false);  // the skip asks for one
        EXPECT_NE(p.sdk.overlay().kind, FullScreenKind::Interstitial) << "race " << race << "'s skip";
        for (const double end = t + 90; t < end;) {
            t += 5;
            p.run_to(t);
            EXPECT_FALSE(p.pause_shows_an_ad()) << "race " << race << " at " << t << " s";
        }
        EXPECT_EQ(p.shows_asked(), 18 + 1) << "race " << race << ": its skip and a pause every 5 s";
    }
    // The third race: its skip shows an ad (the first minute is long past);
    // then sixty asks in five minutes show one each interval.
    p.game.start_course(3, false);
    EXPECT_EQ(p.sdk.overlay().kind, FullScreenKind::Interstitial) << "the third race's skip";
    p.sdk.close_overlay();
    std::vector<double> shown{p.clock()};
    p.sdk.take_calls();
    int asked = 0;
    for (const double end = t + 300; t < end;) {
        t += 5;
        p.run_to(t);
        if (p.pause_shows_an_ad()) shown.push_back(p.clock());
        asked += p.shows_asked();
    }
    EXPECT_EQ(asked, 60);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NEAR(shown[1] - shown[0], 120, 5.1);
    EXPECT_NEAR(shown[2] - shown[1], 120, 5.1);
}

}  // namespace
