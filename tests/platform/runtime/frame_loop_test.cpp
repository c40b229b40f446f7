// The frame loop without a window: the loop a player's window runs, with its
// hold-under-ads rule, and the run that stops on a frame count, a quit or a
// failed scene load.
#include "platform/runtime/frame_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/scene.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine_components.h"
#include "platform/services/local_ad_sdk.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The game's back button lands here; with `quit_after` > 0 it asks the host
// to quit on that frame.
class BackCounter : public Component {
public:
    int backs = 0;
    int quit_after = 0;
    int ticks = 0;
    void Back() { ++backs; }
    void on_frame(float) override {
        // The count goes up before the comparison, so with quit_after at 3 the third frame asks to
        // quit. With 0 the test can't match, because ticks is already at least 1.
        if (++ticks == quit_after) services().host->quit();
    }
    // The strings here are what the scene JSON uses: "quit_after" is filled in from the
    // component's entry, and the button's click handler "BackCounter.Back" reaches Back through
    // the op.
    static void describe(Describer<BackCounter>& d) {
        d.field("quit_after", &BackCounter::quit_after);
        d.op("Back", &BackCounter::Back);
    }
};

// An engine with a scene of one back button (bound to the back key) and the
// counter it presses; no window.
struct Game {
    // Declared before the engine, so it is destroyed after the engine that was built from it. Keep
    // this order.
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    // Not owned. It points into the engine's scene and is looked up once that scene has loaded.
    BackCounter* counter = nullptr;

    // Builds the scene by writing it as JSON to a temporary file, loading that and deleting it
    // again, so quit_after travels through the ordinary scene loader.
    explicit Game(int quit_after = 0) {
        // Both registrations come before the load, since the scene file names its component types
        // by string.
        register_engine_components(registry);
        registry.add<BackCounter>("BackCounter");
        EngineOptions o;
        o.asset_dir = RR_ASSET_DIR;
        engine = std::make_unique<Engine>(registry, o);
        // The running test's name is part of the file name, so different tests running at the same
        // time don't overwrite each other's scene.
        const fs::path file = fs::temp_directory_path() /
                              ("rr-loop-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                               ".json");
        // The stream is an unnamed temporary: it is flushed and closed at the end of this
        // statement, before the load below reads the file.
        std::ofstream(file) << R"({"objects": [
            {"name": "Hub", "components": [{"type": "BackCounter", "quit_after": )"
                            << quit_after << R"(}]},
            {"name": "Ui", "components": [{"type": "Canvas"}], "children": [
                {"name": "Back", "components": [{"type": "Widget"}, {"type": "Button", "key": "escape",
                    "click_targets": ["Hub"], "click_handlers": ["BackCounter.Back"], "click_args": [0]}]}]}
        ]})";
        engine->load_scene_file(file.string());
        fs::remove(file);
        counter = engine->scene().find<BackCounter>();
    }
    LocalAdSdk& ads() { return *engine->local_ads(); }
    double clock() const { return engine->scene().clock().time; }
    std::uint64_t frame() const { return engine->scene().clock().frame; }
    // Marks the key as pressed for the next frame, so call it just before loop.frame. The name
    // must match the button's "key" in the scene.
    void back() { engine->input().went_down.insert("escape"); }
};

// The order matters: register, request, let the load time pass, then show. The extra 0.1 s carries
// the update past the load time, and updating the SDK directly leaves the game's clock alone.
void show_interstitial(LocalAdSdk& ads) {
    ads.register_interstitial_units({"inter"});
    ads.request_interstitial("inter", "", "");
    ads.update(ads.settings().full_screen_load_s + 0.1f);
    ads.show_interstitial("inter");
}

void show_rewarded(LocalAdSdk& ads) {
    ads.register_rewarded_units({"reward"});
    RewardedRequest r;
    r.ad_unit = "reward";
    ads.request_rewarded(r);
    ads.update(ads.settings().full_screen_load_s + 0.1f);
    ads.show_rewarded("reward");
}

void show_consent(LocalAdSdk& ads) {
    ads.load_consent_dialog();
    ads.update(ads.settings().consent_load_s + 0.1f);
    ads.show_consent_dialog();
}

TEST(FrameLoop, APlayersGameHoldsUnderAnAdAndTheBackKeyClosesIt) {
    struct Cover {
        const char* name;
        std::function<void(LocalAdSdk&)> show;
        bool back_closes;  // the consent dialog wants an answer instead
    };
    const Cover covers[] = {
        {"interstitial", show_interstitial, true},
        {"rewarded", show_rewarded, true},
        {"consent dialog", show_consent, false},
    };
    for (const Cover& c : covers) {
        SCOPED_TRACE(c.name);
        Game game;
        FrameLoop loop(*game.engine);
        // One frame runs before any ad is up. The -1 gives no real step; the sums below count each
        // such frame as 1/60 s.
        ASSERT_TRUE(loop.frame(-1.0f, UnderAds::Hold));
        game.ads().initialize("app");
        c.show(game.ads());
        ASSERT_TRUE(ads_cover_game(*game.engine));

        // Taken with the cover already up, so any later change means a held frame moved the game.
        // That is why the comparisons are exact.
        const double t0 = game.clock();
        const auto f0 = game.frame();
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(loop.frame(-1.0f, UnderAds::Hold));
        EXPECT_EQ(game.clock(), t0) << "the game ran on under the ad";
        EXPECT_EQ(game.frame(), f0);
        // A cover that leaves the overlay's kind at None has no shown time to read here. For the
        // others, 30 held frames at 1/60 s make 0.5 s.
        if (game.ads().overlay().kind != FullScreenKind::None) {
            EXPECT_NEAR(game.ads().overlay().shown_s, 0.5, 1e-3) << "the ad itself did not run";
        }

        game.back();
        loop.frame(-1.0f, UnderAds::Hold);
        EXPECT_EQ(ads_cover_game(*game.engine), !c.back_closes);
        EXPECT_EQ(game.counter->backs, 0) << "the back key meant for the ad reached the game";
        EXPECT_EQ(game.clock(), t0);
        // The dialog must outlast the back key and go on holding the game for another frame, until
        // it gets an answer.
        if (!c.back_closes) {
            loop.frame(-1.0f, UnderAds::Hold);
            EXPECT_EQ(game.clock(), t0) << "the back key left the dialog and the game is still held";
            ASSERT_TRUE(game.ads().answer_consent_dialog(true));
        }

        for (int i = 0; i < 10; ++i) loop.frame(-1.0f, UnderAds::Hold);
        // Exactly ten more than f0, so neither the 30 held frames nor the one that took the back
        // key counted for the game.
        EXPECT_EQ(game.frame(), f0 + 10) << "the game did not run again once the ad was gone";
        EXPECT_NEAR(game.clock(), t0 + 10.0 / 60.0, 1e-4);
        game.back();
        loop.frame(-1.0f, UnderAds::Hold);
        EXPECT_EQ(game.counter->backs, 1) << "with no ad up the back key is the game's";
    }
}

// The counterpart of holding: with RunOn the same 30 frames move the game's clock from 0 to 0.5 s
// while the ad stays up.
TEST(FrameLoop, TheRobotsLoopRunsOnUnderAnAd) {
    Game game;
    FrameLoop loop(*game.engine);
    game.ads().initialize("app");
    show_interstitial(game.ads());
    for (int i = 0; i < 30; ++i) loop.frame(-1.0f, UnderAds::RunOn);
    EXPECT_NEAR(game.clock(), 0.5, 1e-4);
    EXPECT_NE(game.ads().overlay().kind, FullScreenKind::None);
}

// Without a window the drive's "ad" command answers the ads as a player's
// taps on their buttons would; with nothing of that kind up it says so.
TEST(FrameLoop, TheAdCommandAnswersTheAdsWithoutAWindow) {
    struct Case {
        const char* press;
        std::function<void(LocalAdSdk&)> show;  // null: nothing up
        std::string answer;
        // A press that doesn't fit what is showing must leave it up, so the mismatched cases over
        // an ad expect true.
        bool covered_after;
    };
    const std::vector<Case> cases = {
        {"close", show_interstitial, R"({"ok":true})", false},
        {"close", show_rewarded, R"({"ok":true})", false},
        {"watch", show_rewarded, R"({"ok":true})", false},
        {"accept", show_consent, R"({"ok":true})", false},
        {"decline", show_consent, R"({"ok":true})", false},
        {"close", nullptr, R"({"error":"no full-screen ad on screen","ok":false})", false},
        {"watch", show_interstitial, R"({"error":"no rewarded ad on screen","ok":false})", true},
        {"accept", show_interstitial, R"({"error":"no consent question on screen","ok":false})", true},
        {"close", show_consent, R"({"error":"no full-screen ad on screen","ok":false})", true},
        {"tap", nullptr, R"({"error":"'press' must be close, watch, accept or decline","ok":false})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.press) + (c.show ? " over an ad" : " over nothing"));
        Game game;
        FrameLoop loop(*game.engine);
        Driver driver(*game.engine);
        loop.add_drive_commands(driver);
        game.ads().initialize("app");
        if (c.show) c.show(game.ads());
        // The raw string stops inside the JSON, after the quote that opens the press value; the
        // last piece closes it, giving {"cmd":"ad","press":"close"}. The answer is compared as
        // text, so key order and spacing count.
        EXPECT_EQ(driver.handle(std::string(R"({"cmd":"ad","press":")") + c.press + "\"}"), c.answer);
        // No frame runs in between, so the command has to take effect by the time handle returns.
        EXPECT_EQ(ads_cover_game(*game.engine), c.covered_after);
    }
    // The consent answer is the player's choice.
    Game game;
    FrameLoop loop(*game.engine);
    Driver driver(*game.engine);
    loop.add_drive_commands(driver);
    game.ads().initialize("app");
    show_consent(game.ads());
    // Accept and decline both answer ok in the table above, so the stored consent is what tells
    // them apart.
    driver.handle(R"({"cmd":"ad","press":"decline"})");
    EXPECT_EQ(game.ads().stored_consent(), ConsentStatus::Denied);
}

TEST(FrameLoop, ARunStopsAtItsFrameCountAQuitOrAFailedLoadAndReportsItsFrames) {
    struct Case {
        const char* name;
        int quit_after;            // the game quits on this frame (0: never)
        const char* load;          // a scene load asked for before the run
        long limit;
        std::uint64_t frames_run;  // by the scene's clock
        // Differs from the scene's count when the load fails: the loop counts the pass in which it
        // failed, 1, while the scene's clock stays at 0. A frame that quits counts in both.
        long frames_counted;       // by the run's statistics
    };
    const Case cases[] = {
        {"frame count", 0, nullptr, 7, 7, 7},
        {"quit", 3, nullptr, 100, 3, 3},
        {"failed load", 0, "NoSuchScene", 100, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game(c.quit_after);
        if (c.load) game.engine->load_scene(c.load);
        FrameLoop loop(*game.engine);
        std::ostringstream report;
        FrameLoop::RunOptions run;
        // For the quit and the failed load, 100 is a ceiling: a run that missed its stop would
        // still end, and the counts would show it.
        run.frames = c.limit;
        run.stats_to = &report;
        loop.run(run);
        EXPECT_EQ(game.frame(), c.frames_run);
        EXPECT_EQ(static_cast<bool>(game.engine->failed()), c.load != nullptr);
        const std::string whole = "stats: " + std::to_string(c.frames_counted) + " frames, ";
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(report.str().rfind(whole, 0), 0u) << report.str();
        EXPECT_NE(report.str().find(" (whole run)\n"), std::string::npos) << report.str();
        // Even the run whose scene never advanced must report real numbers.
        EXPECT_EQ(report.str().find("nan"), std::string::npos) << report.str();
    }
}

}  // namespace
