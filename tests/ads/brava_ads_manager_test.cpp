/*
 * Checks the forwarder by comparing what reaches the recording SDK and the log with fixed lines or
 * with the service's own behaviour. BravaWorld sets up a started service and then a forwarder
 * whose first frame has not run. Taking calls or logs empties the record, so each test drains it
 * before the step it wants to measure.
 */
#include <gtest/gtest.h>

#include <string>

#include "ads/Brava_AdsManager.h"
#include "ads_fixture.h"

using namespace ads_test;
using ads::Brava_AdsManager;

namespace {

struct BravaWorld : AdsWorld {
    Brava_AdsManager* forwarder = nullptr;
    // Leaves the first frame to the test, so a test can look at the state before it. start() must
    // come first, because it drops the service's own start-up lines.
    Brava_AdsManager& make() {
        start();
        auto& o = w.object("AdsButtons");
        forwarder = &w.add<Brava_AdsManager>(o);
        w.build(o);
        return *forwarder;
    }
};

TEST(Brava, FirstFrameForcesTheRulesThenRequestsEveryFormat) {
    BravaWorld b;
    b.make();
    EXPECT_TRUE(b.calls().empty());  // nothing when created
    b.w.step();
    // Lines are compared in order, so the rules have to be forced before the first request goes
    // out.
    EXPECT_EQ(b.calls(), (Lines{"force_rules_apply", "request_banner " + kBanner + " TopCenter Width336Height280",
                                "request_interstitial " + kInterstitial + " \"\" \"\"",
                                rewarded_request_line(kRewarded)}));
    EXPECT_EQ(b.logs(), (Lines{"requesting banner with AdUnit: " + kBanner,
                               "requesting interstitial with AdUnit: " + kInterstitial,
                               "requesting rewarded video with AdUnit: " + kRewarded}));
    // From then on the rules count as applying: loading consent loads the dialog.
    b.service->LoadConsent();
    EXPECT_EQ(b.calls(), (Lines{"rules_apply Yes", "load_consent_dialog"}));
}

TEST(Brava, EachForwardedOperationDoesWhatTheServiceDoes) {
    BravaWorld b;
    auto& f = b.make();
    b.w.step();
    b.sdk.set_rules_apply(platform::RulesApply::Yes);
    // Drains what the first frame and set_rules_apply left, so the loop starts with empty records.
    b.calls();
    b.logs();
    for (const char* op : {"RequestBanner", "DestroyBanner", "ShowBanner", "HideBanner", "RequestInterstitial",
                           "ShowInterstitial", "RequestRewarded", "LoadConsent", "RevokeConsent"}) {
        ASSERT_TRUE(f.call(op)) << op;
        // Taken before the service runs the same operation; otherwise both sets of lines would be
        // mixed in one record.
        const Lines forwarded_calls = b.calls(), forwarded_logs = b.logs();
        ASSERT_TRUE(b.service->call(op));
        // Without this, an operation that did nothing on either side would pass as equal.
        EXPECT_FALSE(forwarded_calls.empty()) << op;
        EXPECT_EQ(forwarded_calls, b.calls()) << op;
        EXPECT_EQ(forwarded_logs, b.logs()) << op;
    }
}

TEST(Brava, ForceGdprAndTheGameServiceButtons) {
    BravaWorld b;
    auto& f = b.make();
    b.w.step();
    b.calls();
    b.logs();
    ASSERT_TRUE(f.call("ForceGDPR"));
    EXPECT_EQ(b.calls(), (Lines{"force_rules_apply"}));
    // These operations exist and can be called, but they leave no SDK call and no log line.
    for (const char* op : {"SignIn", "Achievements", "Leaderboard", "SignOut"}) EXPECT_TRUE(f.call(op));
    EXPECT_TRUE(b.calls().empty());
    EXPECT_TRUE(b.logs().empty());
    // The service operations that are not passed on.
    for (const char* op : {"ShowRewarded", "ShowConsent", "GrantConsent"}) EXPECT_EQ(f.class_info().op(op), nullptr);
}

TEST(Brava, WithoutAServiceItLogsInsteadOfFailing) {
    testing_support::RecordingAdSdk sdk;
    testing_support::GameWorld w(&sdk);
    auto& o = w.object("AdsButtons");
    auto& f = w.add<Brava_AdsManager>(o);
    w.build(o);
    w.step();
    f.ShowInterstitial();
    EXPECT_TRUE(sdk.take_calls().empty());
    const auto lines = w.log.take_new();
    // The first frame and the direct call together leave four lines, and the wording is checked on
    // the last, which belongs to ShowInterstitial.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "Brava_AdsManager on 'AdsButtons': no Mediation service in the scene");
}

}  // namespace
