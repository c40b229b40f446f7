/*
 * Drives the local ad SDK directly and checks its ads, banners, notifications, consent dialog,
 * pacing and stored choice. Time passes only through update, so each test decides exactly when a
 * load ends or a notification arrives. The usual path is initialise, register the units, request,
 * update past the load delay, then show and close. Seeds and settings go in through the
 * constructor, which keeps the fill decisions repeatable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/services/debug_log.h"
#include "platform/services/local_ad_sdk.h"

using namespace platform;

namespace {

using Lines = std::vector<std::string>;
// One unit for each format, with different letters so that a mix-up of formats shows in the
// recorded lines. The banner unit is also the one passed to initialize.
const std::string kB(32, 'b'), kI(32, 'c'), kR(32, 'd');

// Sets all but one text of the request; the unset one appears as the empty quotes between the
// keywords and the latitude in the recorded line.
RewardedRequest rewarded(const std::string& unit) {
    RewardedRequest r;
    r.ad_unit = unit;
    r.keywords = "rewarded, video, localads";
    r.latitude = 37.7833;
    r.longitude = 122.4167;
    r.customer_id = "customer101";
    return r;
}

// Initialises before registering and gives each format its own unit. A request made before this,
// or for a unit of another format, is refused.
void start(LocalAdSdk& sdk) {
    sdk.initialize(kB);
    sdk.register_banner_units({kB});
    sdk.register_interstitial_units({kI});
    sdk.register_rewarded_units({kR});
}

LocalAdSdkSettings with_fill(float rate) {
    LocalAdSdkSettings s;
    s.fill_rate = rate;
    return s;
}

// A data folder of its own for each test, removed afterwards.
class LocalAdSdkStore : public ::testing::Test {
protected:
    // The process id and the test name keep tests that run at the same time apart, and the first
    // removal clears what an aborted run may have left. The folder itself is not created here, so
    // a store written by the SDK has to create it.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("rr-ads-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST(LocalAdSdk, RecordsEveryCallAsAReadableLine) {
    LocalAdSdk sdk("");
    start(sdk);
    sdk.request_banner(kB, AdPosition::TopCenter, AdMaxSize::Width336Height280);
    sdk.show_banner(kB, false);
    sdk.request_interstitial(kI, "", "");
    sdk.request_rewarded(rewarded(kR));
    sdk.rules_apply();
    // Texts are quoted, so an empty one stays visible, while units and enum names are not. Taking
    // the lines also empties the record, as the second take shows.
    EXPECT_EQ(sdk.take_calls(),
              (Lines{"initialize " + kB, "register_banner_units " + kB, "register_interstitial_units " + kI,
                     "register_rewarded_units " + kR, "request_banner " + kB + " TopCenter Width336Height280",
                     "show_banner " + kB + " hide", "request_interstitial " + kI + " \"\" \"\"",
                     "request_rewarded " + kR + " \"rewarded, video, localads\" \"\" 37.7833 122.4167 \"customer101\"",
                     "rules_apply Yes"}));
    EXPECT_TRUE(sdk.take_calls().empty());
}

TEST(LocalAdSdk, FullScreenAdsLoadAfterTheDelayWithFillRateOne) {
    LocalAdSdk sdk("", with_fill(1.0f));
    start(sdk);
    sdk.request_interstitial(kI, "", "");
    sdk.show_interstitial(kI);  // nothing loaded yet
    EXPECT_EQ(sdk.overlay().kind, FullScreenKind::None);
    // The two updates bracket the load delay: after 1.9 s the ad is not there yet, after 2.1 s in
    // all it is.
    sdk.update(1.9f);
    EXPECT_FALSE(sdk.ready(kI));
    sdk.update(0.2f);
    EXPECT_TRUE(sdk.ready(kI));
    sdk.request_interstitial(kI, "", "");  // one ad per unit: the loaded one is kept
    sdk.show_interstitial(kI);
    EXPECT_EQ(sdk.overlay().kind, FullScreenKind::Interstitial);
    EXPECT_EQ(sdk.overlay().ad_unit, kI);
    // Showing uses the ad up at once, not only when the overlay closes.
    EXPECT_FALSE(sdk.ready(kI));
    EXPECT_TRUE(sdk.close_overlay());
    EXPECT_EQ(sdk.overlay().kind, FullScreenKind::None);
    EXPECT_FALSE(sdk.close_overlay());
    sdk.show_interstitial(kI);  // shown once; a new request is needed
    EXPECT_EQ(sdk.overlay().kind, FullScreenKind::None);
}

TEST(LocalAdSdk, FillRateZeroServesNothing) {
    LocalAdSdk sdk("", with_fill(0.0f));
    start(sdk);
    int loaded = 0;
    sdk.on_rewarded_loaded([&] { ++loaded; });
    sdk.request_banner(kB, AdPosition::BottomCenter, AdMaxSize::Width320Height50);
    sdk.request_interstitial(kI, "", "");
    sdk.request_rewarded(rewarded(kR));
    sdk.update(10.0f);
    EXPECT_FALSE(sdk.ready(kI));
    EXPECT_FALSE(sdk.ready(kR));
    // The request leaves a banner entry behind even when nothing is served, so the pointer is not
    // null here; only its state falls back to None.
    EXPECT_EQ(sdk.banner(kB)->state, BannerState::None);
    EXPECT_EQ(loaded, 0);
    // A later request tries again.
    sdk.request_interstitial(kI, "", "");
    sdk.update(10.0f);
    EXPECT_FALSE(sdk.ready(kI));
}

TEST(LocalAdSdk, FillDecisionsFollowTheSeed) {
    // Each run builds a new SDK, so the string depends on the seed and the order of requests
    // alone. Every round adds one digit, 1 for a filled request and 0 for an unfilled one.
    auto run = [](std::uint64_t seed) {
        LocalAdSdkSettings s = with_fill(0.5f);
        s.seed = seed;
        LocalAdSdk sdk("", s);
        start(sdk);
        std::string fills;
        for (int i = 0; i < 32; ++i) {
            sdk.request_interstitial(kI, "", "");
            sdk.update(5.0f);
            fills += sdk.ready(kI) ? '1' : '0';
            // Uses up the ad of this round. A loaded ad is kept until shown, so without this every
            // digit after the first 1 would be 1 as well.
            sdk.show_interstitial(kI);
            sdk.close_overlay();
        }
        return fills;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
    const std::string f = run(7);
    // Both digits must occur, or a generator stuck on one answer would still pass the
    // repeatability check above.
    EXPECT_NE(f.find('1'), std::string::npos);
    EXPECT_NE(f.find('0'), std::string::npos);
}

TEST(LocalAdSdk, NotificationsAreRaisedFromUpdateOnly) {
    LocalAdSdk sdk("");
    start(sdk);
    Lines heard;
    // The handle is kept because this handler is unsubscribed later; the reward handler stays to
    // the end.
    const auto loaded = sdk.on_rewarded_loaded([&] { heard.push_back("loaded"); });
    sdk.on_reward_received([&] { heard.push_back("reward"); });
    sdk.request_rewarded(rewarded(kR));
    sdk.update(2.5f);
    EXPECT_EQ(heard, (Lines{"loaded"}));
    sdk.show_rewarded(kR);
    ASSERT_EQ(sdk.overlay().kind, FullScreenKind::Rewarded);
    // The ad counts as watched somewhere between 4.0 s and 5.5 s of showing, and the overlay stays
    // open until it is closed.
    sdk.update(4.0f);
    EXPECT_FALSE(sdk.overlay().watched);
    sdk.update(1.5f);
    EXPECT_TRUE(sdk.overlay().watched);
    EXPECT_TRUE(sdk.close_overlay());
    EXPECT_EQ(heard, (Lines{"loaded"}));  // not inside the close
    // Closing only queues the reward; the next update, however short, delivers it. Game code is
    // therefore not called back from inside its own call to the SDK.
    sdk.update(0.016f);
    EXPECT_EQ(heard, (Lines{"loaded", "reward"}));
    // Closed early: no reward. Unsubscribed: not heard.
    sdk.unsubscribe(loaded);
    sdk.request_rewarded(rewarded(kR));
    sdk.update(2.5f);
    sdk.show_rewarded(kR);
    sdk.update(1.0f);
    sdk.close_overlay();
    sdk.update(0.016f);
    // Two things would add a line here if they failed: the load that nobody listens to any more,
    // and the ad closed after 1 s.
    EXPECT_EQ(heard, (Lines{"loaded", "reward"}));
    // Watched to its end at once.
    sdk.request_rewarded(rewarded(kR));
    sdk.update(2.5f);
    sdk.show_rewarded(kR);
    EXPECT_TRUE(sdk.complete_rewarded());
    // The first call ended the ad and closed it, so nothing is left to complete and no second
    // reward is queued.
    EXPECT_FALSE(sdk.complete_rewarded());
    sdk.update(0.016f);
    EXPECT_EQ(heard, (Lines{"loaded", "reward", "reward"}));
}

TEST(LocalAdSdk, ARequestWhileARewardedAdWaitsSaysSoAgain) {
    LocalAdSdk sdk("");
    start(sdk);
    int loaded = 0;
    sdk.on_rewarded_loaded([&] { ++loaded; });
    sdk.request_rewarded(rewarded(kR));
    sdk.request_rewarded(rewarded(kR));  // still loading: nothing new
    sdk.update(2.5f);
    EXPECT_EQ(loaded, 1);
    sdk.request_rewarded(rewarded(kR));  // the ad waits: told again, on the next update
    EXPECT_EQ(loaded, 1);
    sdk.update(0.016f);
    EXPECT_EQ(loaded, 2);
    EXPECT_TRUE(sdk.ready(kR));
    sdk.request_interstitial(kI, "", "");
    sdk.update(2.5f);
    sdk.request_interstitial(kI, "", "");  // interstitials have no notification
    sdk.update(0.016f);
    // The count would be 3 if the repeated interstitial request had raised the rewarded
    // notification.
    EXPECT_EQ(loaded, 2);
}

TEST(LocalAdSdk, BannerStatesOneBannerPerUnit) {
    LocalAdSdk sdk("");
    start(sdk);
    sdk.show_banner(kB, true);  // no banner yet: no effect
    EXPECT_EQ(sdk.banner(kB), nullptr);
    sdk.request_banner(kB, AdPosition::BottomCenter, AdMaxSize::Width320Height50);
    EXPECT_EQ(sdk.banner(kB)->state, BannerState::Requested);
    sdk.update(1.0f);
    const LocalBanner* b = sdk.banner(kB);
    EXPECT_EQ(b->state, BannerState::Shown);
    EXPECT_EQ(b->position, AdPosition::BottomCenter);
    EXPECT_EQ(b->max_size, AdMaxSize::Width320Height50);
    // Hiding and showing a loaded banner takes effect at once, without an update; only loading
    // needs time.
    sdk.show_banner(kB, false);
    EXPECT_EQ(sdk.banner(kB)->state, BannerState::Hidden);
    sdk.request_banner(kB, AdPosition::TopLeft, AdMaxSize::Width300Height50);  // a refresh keeps it hidden
    sdk.update(1.0f);
    EXPECT_EQ(sdk.banner(kB)->state, BannerState::Hidden);
    EXPECT_EQ(sdk.banner(kB)->position, AdPosition::TopLeft);
    sdk.show_banner(kB, true);
    EXPECT_EQ(sdk.banner(kB)->state, BannerState::Shown);
    sdk.destroy_banner(kB);
    // A destroyed banner keeps its entry, so the lookup still returns it. Showing does not bring
    // it back; only a new request does.
    EXPECT_EQ(sdk.banner(kB)->state, BannerState::Destroyed);
    sdk.show_banner(kB, true);
    EXPECT_EQ(sdk.banner(kB)->state, BannerState::Destroyed);
    sdk.request_banner(kB, AdPosition::TopLeft, AdMaxSize::Width300Height50);
    sdk.show_banner(kB, false);  // hidden before it loaded: stays hidden on load
    sdk.update(1.0f);
    EXPECT_EQ(sdk.banner(kB)->state, BannerState::Hidden);
    // Three requests for the same unit, one of them after a destroy, still share one entry.
    EXPECT_EQ(sdk.banners().size(), 1u);
}

TEST(LocalAdSdk, UnregisteredUnitsAndCallsBeforeInitialiseAreNotServed) {
    DebugLog log;
    // The SDK gets a pointer to the log, so the log is declared first and outlives it.
    LocalAdSdk sdk("", {}, &log);
    sdk.request_banner(kB, AdPosition::TopLeft, AdMaxSize::Width300Height50);
    sdk.request_interstitial(kI, "", "");
    start(sdk);
    sdk.request_rewarded(rewarded(kI));  // an interstitial unit
    sdk.update(5.0f);
    // Requests refused before initialisation are not kept for later: starting the SDK and waiting
    // 5 s brings neither ad.
    EXPECT_EQ(sdk.banner(kB), nullptr);
    EXPECT_FALSE(sdk.ready(kI));
    // One line for each refused request: two made too early and one rewarded request for an
    // interstitial unit.
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST(LocalAdSdk, RulesAreUnknownUntilInitialisedThenFromTheSetting) {
    // Each case gives the setting, whether Yes is forced before initialising, and the answer
    // expected afterwards. Forcing wins over a setting of false, but does not make the answer
    // known any earlier.
    struct Case {
        bool setting;
        bool forced;
        RulesApply after;
    };
    for (const Case& c : {Case{true, false, RulesApply::Yes}, Case{false, false, RulesApply::No},
                          Case{false, true, RulesApply::Yes}}) {
        LocalAdSdkSettings s;
        s.rules_apply = c.setting;
        LocalAdSdk sdk("", s);
        if (c.forced) sdk.force_rules_apply();
        EXPECT_EQ(sdk.rules_apply(), RulesApply::Unknown);
        sdk.load_consent_dialog();  // rules not known: no dialog
        EXPECT_EQ(sdk.consent_dialog(), ConsentDialogState::None);
        sdk.initialize(kB);
        EXPECT_EQ(sdk.rules_apply(), c.after);
    }
    LocalAdSdkSettings off;
    off.rules_apply = false;
    LocalAdSdk sdk("", off);
    sdk.initialize(kB);
    // Forced after initialisation, the change shows at once, with no second initialize.
    sdk.force_rules_apply();
    EXPECT_EQ(sdk.rules_apply(), RulesApply::Yes);
}

TEST(LocalAdSdk, ConsentDialogLoadsShowsAndTakesTheAnswer) {
    LocalAdSdkSettings off;
    off.rules_apply = false;
    LocalAdSdk sdk("", off);
    sdk.initialize(kB);
    sdk.load_consent_dialog();  // the rules do not apply: nothing to load
    EXPECT_EQ(sdk.consent_dialog(), ConsentDialogState::None);
    sdk.force_rules_apply();
    sdk.load_consent_dialog();
    sdk.show_consent_dialog();  // still loading
    EXPECT_EQ(sdk.consent_dialog(), ConsentDialogState::Loading);
    // An answer is taken only while the dialog is on screen; otherwise it returns false.
    EXPECT_FALSE(sdk.answer_consent_dialog(true));
    sdk.update(1.0f);
    sdk.show_consent_dialog();
    EXPECT_EQ(sdk.consent_dialog(), ConsentDialogState::Shown);
    EXPECT_TRUE(sdk.answer_consent_dialog(false));
    EXPECT_EQ(sdk.consent_status(), ConsentStatus::Denied);
    // Loaded again at once, so that the privacy choices can be asked for again,
    // and again after every answer.
    for (bool consent : {true, false, true}) {
        EXPECT_EQ(sdk.consent_dialog(), ConsentDialogState::Loading);
        sdk.update(1.0f);
        sdk.show_consent_dialog();
        ASSERT_EQ(sdk.consent_dialog(), ConsentDialogState::Shown);
        EXPECT_TRUE(sdk.answer_consent_dialog(consent));
        EXPECT_EQ(sdk.stored_consent(), consent ? ConsentStatus::Consented : ConsentStatus::Denied);
    }
}

// The pacing window on the SDK's clock (the sum of update times): nothing
// before the first window ends, then one ad per interval, however often the
// game asks; a rewarded ad is never held back but opens a new interval.
TEST(LocalAdSdk, FullScreenAdsComeNoMoreOftenThanThePacingAllows) {
    LocalAdSdkSettings paced;
    paced.first_full_screen_after_s = 60;
    paced.full_screen_interval_s = 90;
    LocalAdSdk sdk("", paced);
    start(sdk);
    // The game asks for one every 10 s (a show, then the next request), and
    // closes each ad at once; the clock at each ad seen is kept.
    std::vector<double> shown;
    auto ask = [&] {
        // A show held back by the pacing leaves the ad loaded, and the request after it changes
        // nothing. After a real show the same request loads the ad for the next interval.
        sdk.show_interstitial(kI);
        if (sdk.overlay().kind == FullScreenKind::Interstitial) {
            shown.push_back(sdk.clock_s());
            sdk.close_overlay();
        }
        sdk.request_interstitial(kI, "", "");
    };
    // Asked for at the start, so an ad is loaded well before 60 s and only the pacing can hold it
    // back.
    sdk.request_interstitial(kI, "", "");
    for (int second = 1; second <= 300; ++second) {
        sdk.update(1.0f);
        if (second % 10 == 0) ask();
    }
    // The asks at 10 to 50 s fall before the first window. The show at 60 moves the next to 60 +
    // 90 = 150, then 240, and the one after that, 330, is past the end of the loop. Whole seconds
    // add up exactly in floating point, so the times can be compared for equality.
    EXPECT_EQ(shown, (std::vector<double>{60, 150, 240}));
    // A rewarded ad shows whenever one is loaded, and holds the next interstitial back.
    sdk.request_rewarded(rewarded(kR));
    sdk.update(2.0f);  // 302 s: the interstitial is due again from 330
    sdk.show_rewarded(kR);
    EXPECT_EQ(sdk.overlay().kind, FullScreenKind::Rewarded);
    sdk.close_overlay();
    // The rewarded ad opened at 302 s, so the next interstitial moves from 330 to 302 + 90 = 392.
    EXPECT_DOUBLE_EQ(sdk.interstitial_allowed_at_s(), 392.0);
    // At 391 s the waiting interstitial is still held back; one second later, exactly at the
    // limit, it may show.
    sdk.update(89.0f);
    sdk.show_interstitial(kI);
    EXPECT_EQ(sdk.overlay().kind, FullScreenKind::None);
    sdk.update(1.0f);
    sdk.show_interstitial(kI);
    EXPECT_EQ(sdk.overlay().kind, FullScreenKind::Interstitial);
}

TEST(LocalAdSdk, AdsArePersonalisedOnlyWithConsentWhereTheRulesApply) {
    // Serves an interstitial and a banner under one set of conditions and returns whether they
    // were personalised. The check inside makes sure that both formats reach the same decision.
    auto served = [](bool rules, bool limit, bool grant) {
        LocalAdSdkSettings s;
        s.rules_apply = rules;
        s.limit_ad_tracking = limit;
        LocalAdSdk sdk("", s);
        start(sdk);
        if (grant) sdk.grant_consent();
        sdk.request_interstitial(kI, "", "");
        sdk.request_banner(kB, AdPosition::TopLeft, AdMaxSize::Width300Height50);
        sdk.update(5.0f);
        sdk.show_interstitial(kI);
        EXPECT_EQ(sdk.overlay().personalised, sdk.banner(kB)->personalised);
        return sdk.overlay().personalised;
    };
    // Where the rules apply, consent decides; where they do not, ads are personalised without it.
    EXPECT_FALSE(served(true, false, false));
    EXPECT_TRUE(served(true, false, true));
    EXPECT_TRUE(served(false, false, false));
    EXPECT_FALSE(served(false, true, true));  // the device asked not to be tracked
    LocalAdSdkSettings s;
    s.limit_ad_tracking = true;
    // The device setting already gives the status on construction, before initialize.
    EXPECT_EQ(LocalAdSdk("", s).consent_status(), ConsentStatus::DoNotTrack);
}

TEST_F(LocalAdSdkStore, TheChoiceOutlivesTheSdk) {
    {
        // The inner blocks end the life of each SDK before the next is made, so the next one can
        // know the choice only from the store.
        LocalAdSdk sdk(dir.string());
        EXPECT_EQ(sdk.consent_status(), ConsentStatus::Unknown);
        // The choice is accepted and stored without initialize, unlike an ad request.
        sdk.grant_consent();
    }
    EXPECT_TRUE(std::filesystem::exists(LocalAdSdk::consent_store_path(dir.string())));
    {
        LocalAdSdk sdk(dir.string());
        EXPECT_EQ(sdk.consent_status(), ConsentStatus::Consented);
        sdk.revoke_consent();
    }
    {
        LocalAdSdk sdk(dir.string());
        EXPECT_EQ(sdk.consent_status(), ConsentStatus::Denied);
        // The dialog does need initialising, because the rules are unknown before it and nothing
        // would load. Its answer goes into the same store as a direct grant or revoke.
        sdk.initialize(kB);
        sdk.load_consent_dialog();
        sdk.update(1.0f);
        sdk.show_consent_dialog();
        sdk.answer_consent_dialog(true);
    }
    EXPECT_EQ(LocalAdSdk(dir.string()).consent_status(), ConsentStatus::Consented);
}

TEST_F(LocalAdSdkStore, DamagedStoreIsIgnoredWithALogLine) {
    // Four kinds of damage: text that is not JSON, an object with an unknown status, JSON that is
    // not an object, and an empty file.
    for (const char* content : {"{not json", "{\"consent_status\": \"Maybe\"}", "[1, 2]", ""}) {
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the SDK reads the file. Truncating also replaces the good store that the previous
        // round left.
        std::ofstream(LocalAdSdk::consent_store_path(dir.string()), std::ios::trunc) << content;
        DebugLog log;
        LocalAdSdk sdk(dir.string(), {}, &log);
        EXPECT_EQ(sdk.consent_status(), ConsentStatus::Unknown) << content;
        // Stops the test on a wrong count, since the next line reads the first entry.
        ASSERT_EQ(log.lines().size(), 1u) << content;
        EXPECT_NE(log.lines()[0].find("damaged"), std::string::npos);
        sdk.grant_consent();  // the next choice replaces it
        EXPECT_EQ(LocalAdSdk(dir.string()).consent_status(), ConsentStatus::Consented);
    }
}

}  // namespace
