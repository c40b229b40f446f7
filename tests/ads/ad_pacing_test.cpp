// The shipped game with its own ad SDK: the game asks for a full-screen ad at
// each skip, pause and result as before (every call is still in the SDK's
// call record), but one shows only after the first minute and then no more
// than once in each interval of the build's settings.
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

TEST(AdPacing, NoFullScreenAdInTheFirstMinuteThenOneAnIntervalHoweverOftenTheGameAsks) {
    ASSERT_EQ(build_settings::kFirstFullScreenAdAfterSeconds, 60);
    ASSERT_EQ(build_settings::kFullScreenAdIntervalSeconds, 90);
    Paced p;
    p.game.start_course(2, false);  // the skip asks for one
    p.sdk.take_calls();
    std::vector<double> shown;
    int asked = 0;
    // A pause every 5 s for five minutes: sixty asks.
    for (double t = 5; t <= 300; t += 5) {
        p.run_to(t);
        if (p.pause_shows_an_ad()) shown.push_back(p.clock());
        asked += p.shows_asked();
    }
    EXPECT_EQ(asked, 60);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NEAR(shown[0], 60, 5.1);
    EXPECT_NEAR(shown[1] - shown[0], 90, 5.1);
    EXPECT_NEAR(shown[2] - shown[1], 90, 5.1);
}

}  // namespace
