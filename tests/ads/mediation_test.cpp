/*
 * Checks the ads service from its build and scene settings through start-up to each of its
 * operations. Building the object claims the single instance, and the first step copies the banner
 * settings, initialises the SDK and registers the units. Operations then walk the unit lists,
 * writing a log line and making an SDK call for each unit. Most tests compare those two records
 * line by line; the last two use the local SDK to see what the player would get.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ads/Mediation.h"
#include "ads_fixture.h"
#include "build_settings.h"
#include "platform/services/local_ad_sdk.h"

using namespace ads_test;
using ads::BannerPosition;
using ads::BannerSize;
using ads::Mediation;

namespace {

// The lines expected for the build's units with the banner settings a service has when a test
// changes nothing. The two empty texts of the interstitial request are recorded as quotes.
const std::string kBannerRequest = "request_banner " + kBanner + " TopCenter Width336Height280";
const std::string kInterstitialRequest = "request_interstitial " + kInterstitial + " \"\" \"\"";

TEST(Mediation, BuildSettingsHoldWellFormedAdUnitsAndKeywords) {
    // Exactly 32 hexadecimal digits in lower case; a unit with capitals or a stray space fails.
    const std::regex unit("^[0-9a-f]{32}$");
    for (const std::string& u : {kBanner, kInterstitial, kRewarded}) EXPECT_TRUE(std::regex_match(u, unit)) << u;
    EXPECT_TRUE(std::regex_match(std::string(build_settings::kRewardedKeywords), std::regex("^rewarded, video, [a-z]+$")));
    // A service made outside any scene already has its lists, so they do not depend on building or
    // start-up.
    Mediation fresh;
    EXPECT_EQ(fresh._bannerAdUnits, (Lines{kBanner}));
    EXPECT_EQ(fresh._interstitialAdUnits, (Lines{kInterstitial}));
    EXPECT_EQ(fresh._rewardedVideoAdUnits, (Lines{kRewarded}));
}

TEST(Mediation, SceneFieldsAreTheTwoBannerSettingsByName) {
    testing_support::GameWorld w;
    const auto& info = *w.registry.find("Mediation");
    ASSERT_EQ(info.fields.size(), 2u);
    const auto* pos = info.field("bannerPosition");
    const auto* size = info.field("bannerSize");
    // Both lookups may come back null, so the test stops here before they are used.
    ASSERT_TRUE(pos && size);
    EXPECT_EQ(pos->kind, platform::FieldKind::Enum);
    EXPECT_EQ(pos->enum_names, (Lines{"TopLeft", "TopCenter", "TopRight", "Centered", "BottomLeft", "BottomCenter",
                                      "BottomRight"}));
    ASSERT_EQ(size->enum_names.size(), 12u);
    // The position in the list must equal the number of the SDK's size, because start-up converts
    // the setting by number. A name moved to another place would select a different size.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(size->enum_names[i], platform::to_string(static_cast<platform::AdMaxSize>(i)));
    // The twelve operations must be reachable by these exact names, since callers such as the
    // table test below pass the name as text.
    for (const char* op : {"LoadConsent", "RequestBanner", "RequestInterstitial", "ShowBanner", "ShowInterstitial",
                           "HideBanner", "DestroyBanner", "RequestRewarded", "ShowRewarded", "ShowConsent",
                           "GrantConsent", "RevokeConsent"})
        EXPECT_NE(info.op(op), nullptr) << op;
}

TEST(Mediation, StartUpInitialisesRegistersAndCopiesSettingsWithoutRequesting) {
    AdsWorld a;
    auto& o = a.w.object("Ads");
    auto& m = a.w.add<Mediation>(o);
    m.bannerPosition = BannerPosition::BottomCenter;
    m.bannerSize = BannerSize::ScreenWidthHeight90;
    a.w.build(o);
    // Before the first frame the working copies hold value 0.
    EXPECT_EQ(m.position, platform::AdPosition::TopLeft);
    EXPECT_EQ(m.size, platform::AdMaxSize::Width300Height50);
    // Building alone makes no SDK call; start-up waits for the first step.
    EXPECT_TRUE(a.calls().empty());
    // Thirty steps and not one, so that a start-up repeated on each frame or a request made later
    // would add lines.
    a.w.step(30);
    EXPECT_EQ(a.calls(), (Lines{"initialize " + kBanner, "register_banner_units " + kBanner,
                                "register_interstitial_units " + kInterstitial, "register_rewarded_units " + kRewarded}));
    EXPECT_EQ(m.position, platform::AdPosition::BottomCenter);
    EXPECT_EQ(m.size, platform::AdMaxSize::ScreenWidthHeight90);
    EXPECT_TRUE(a.logs().empty());
}

// Twelve rounds cover every size, and the remainder keeps the position within its seven values.
// Round 9, for example, sets position 2 and size 9. The casts hold only as long as the enums of
// the service and the SDK are numbered alike.
TEST(Mediation, StartUpConvertsEverySettingByNumber) {
    for (int i = 0; i < 12; ++i) {
        AdsWorld a;
        auto& m = a.start([i](Mediation& m) {
            m.bannerPosition = static_cast<BannerPosition>(i % 7);
            m.bannerSize = static_cast<BannerSize>(i);
        });
        EXPECT_EQ(static_cast<int>(m.position), i % 7);
        EXPECT_EQ(static_cast<int>(m.size), i);
    }
}

TEST(Mediation, StartUpWithoutBannerUnitsLeavesTheSdkUninitialised) {
    AdsWorld a;
    auto& o = a.w.object("Ads");
    auto& m = a.w.add<Mediation>(o);
    // Cleared before the build, so that start-up already finds the list empty.
    m._bannerAdUnits.clear();
    a.w.build(o);
    a.w.step();
    EXPECT_EQ(a.logs(), (Lines{"No banner AdUnits available"}));
    // The initialize line is absent because it takes its unit from the banner list. Registration
    // still goes on for all three formats, and an empty list is recorded as the bare name of the
    // call.
    EXPECT_EQ(a.calls(), (Lines{"register_banner_units", "register_interstitial_units " + kInterstitial,
                                "register_rewarded_units " + kRewarded}));
}

// Each operation on the build's lists and on an empty list of its format.
struct OpCase {
    const char* op;
    const char* emptied;  // the list emptied for this case, or nullptr
    Lines logs;
    Lines calls;
};

class MediationOps : public ::testing::TestWithParam<OpCase> {};

TEST_P(MediationOps, LogLinesAndSdkCallsInOrder) {
    const OpCase& c = GetParam();
    AdsWorld a;
    // The list is emptied before start-up. The name is copied into a string so that it is compared
    // by content and not by pointer.
    auto& m = a.start([&](Mediation& m) {
        if (!c.emptied) return;
        const std::string e = c.emptied;
        if (e == "banner") m._bannerAdUnits.clear();
        if (e == "interstitial") m._interstitialAdUnits.clear();
        if (e == "rewarded") m._rewardedVideoAdUnits.clear();
    });
    // Start-up leaves lines of its own, among them the one about missing banner units when that
    // list is empty. Reading both records here discards them.
    a.logs();
    a.calls();
    ASSERT_TRUE(m.call(c.op));
    EXPECT_EQ(a.logs(), c.logs);
    EXPECT_EQ(a.calls(), c.calls);
}

// A show is followed by a request for the same format, so the next ad is on its way. With an empty
// list no SDK call is made at all. The banner operations and the interstitial show then log one
// line, with a capital in the interstitial text, while the three requests and the rewarded show
// stay silent.
INSTANTIATE_TEST_SUITE_P(
    MediationTable, MediationOps,
    ::testing::Values(
        OpCase{"RequestBanner", nullptr, {"requesting banner with AdUnit: " + kBanner}, {kBannerRequest}},
        OpCase{"ShowBanner",
               nullptr,
               {"showing banner with AdUnit: " + kBanner, "requesting banner with AdUnit: " + kBanner},
               {"show_banner " + kBanner + " show", kBannerRequest}},
        OpCase{"HideBanner", nullptr, {"hiding banner with AdUnit: " + kBanner}, {"show_banner " + kBanner + " hide"}},
        OpCase{"DestroyBanner", nullptr, {"destroying banner with AdUnit: " + kBanner}, {"destroy_banner " + kBanner}},
        OpCase{"RequestInterstitial",
               nullptr,
               {"requesting interstitial with AdUnit: " + kInterstitial},
               {kInterstitialRequest}},
        OpCase{"ShowInterstitial",
               nullptr,
               {"showing interstitial with AdUnit: " + kInterstitial,
                "requesting interstitial with AdUnit: " + kInterstitial},
               {"show_interstitial " + kInterstitial, kInterstitialRequest}},
        OpCase{"RequestRewarded",
               nullptr,
               {"requesting rewarded video with AdUnit: " + kRewarded},
               {rewarded_request_line(kRewarded)}},
        OpCase{"ShowRewarded",
               nullptr,
               {"showing rewarded video with AdUnit: " + kRewarded, "requesting rewarded video with AdUnit: " + kRewarded},
               {"show_rewarded " + kRewarded, rewarded_request_line(kRewarded)}},
        OpCase{"RequestBanner", "banner", {}, {}},
        OpCase{"ShowBanner", "banner", {"No banner AdUnits available"}, {}},
        OpCase{"HideBanner", "banner", {"No banner AdUnits available"}, {}},
        OpCase{"DestroyBanner", "banner", {"No banner AdUnits available"}, {}},
        OpCase{"RequestInterstitial", "interstitial", {}, {}},
        OpCase{"ShowInterstitial", "interstitial", {"No Interstitial AdUnits available"}, {}},
        OpCase{"RequestRewarded", "rewarded", {}, {}},
        OpCase{"ShowRewarded", "rewarded", {}, {}}),
    [](const ::testing::TestParamInfo<OpCase>& i) {
        // An emptied list is added to the name, as in ShowBanner_empty_banner, which keeps the two
        // cases of each operation apart.
        return std::string(i.param.op) + (i.param.emptied ? std::string("_empty_") + i.param.emptied : "");
    });

// With two units the order becomes visible: both are shown before either is requested, not show
// and request in turn for each unit.
TEST(Mediation, EveryUnitOfAListInOrderThenTheRequests) {
    AdsWorld a;
    const std::string b1(32, 'a'), b2(32, 'b');
    auto& m = a.start([&](Mediation& m) { m._bannerAdUnits = {b1, b2}; });
    m.ShowBanner();
    EXPECT_EQ(a.logs(), (Lines{"showing banner with AdUnit: " + b1, "showing banner with AdUnit: " + b2,
                               "requesting banner with AdUnit: " + b1, "requesting banner with AdUnit: " + b2}));
    EXPECT_EQ(a.calls(), (Lines{"show_banner " + b1 + " show", "show_banner " + b2 + " show",
                                "request_banner " + b1 + " TopCenter Width336Height280",
                                "request_banner " + b2 + " TopCenter Width336Height280"}));
}

TEST(Mediation, SettingsChangedAfterStartUpAreNotUsed) {
    AdsWorld a;
    auto& m = a.start();
    // Requests read the working copies made at start-up, so these later values must not appear in
    // the line below.
    m.bannerPosition = BannerPosition::BottomRight;
    m.bannerSize = BannerSize::Width728Height90;
    m.RequestBanner();
    EXPECT_EQ(a.calls(), (Lines{kBannerRequest}));
}

TEST(Mediation, WithoutAnSdkOperationsOnlyLog) {
    // The world is given no SDK, so every operation has to manage without one.
    testing_support::GameWorld w(nullptr);
    auto& o = w.object("Ads");
    auto& m = w.add<Mediation>(o);
    w.build(o);
    w.step();
    // The banner settings are copied even when there is no SDK to initialise.
    EXPECT_EQ(m.position, platform::AdPosition::TopCenter);
    for (const char* op : {"LoadConsent", "ShowConsent", "GrantConsent", "RevokeConsent", "HideBanner"})
        EXPECT_TRUE(m.call(op));
    m.ShowInterstitial();
    // The consent operations leave no line, and neither does start-up. The interstitial show still
    // goes on to its request, so a missing SDK changes the calls but not the log.
    EXPECT_EQ(w.log.take_new(), (Lines{"hiding banner with AdUnit: " + kBanner,
                                       "showing interstitial with AdUnit: " + kInterstitial,
                                       "requesting interstitial with AdUnit: " + kInterstitial}));
}

TEST(Mediation, SecondServiceDestroysItsOwnObjectAndNeverRegisters) {
    AdsWorld a;
    auto& first = a.w.object("Ads");
    auto& m1 = a.w.add<Mediation>(first);
    auto& second = a.w.object("Ads2");
    auto& child = a.w.object("Child", &second);
    a.w.add<Mediation>(second);
    a.w.build(first);
    // The place is taken during the build, before any step, so a second service built in the same
    // frame already finds it occupied.
    EXPECT_EQ(Mediation::Instance.get(), &m1);
    EXPECT_TRUE(a.w.scene->kept_on_load(first));
    a.w.build(second);
    EXPECT_EQ(Mediation::Instance.get(), &m1);
    // The whole object goes, with its children, and not just the extra service on it.
    EXPECT_TRUE(second.destroyed());
    EXPECT_TRUE(child.destroyed());
    // The objects are marked destroyed at once, but it is checked only after a step that the scene
    // no longer finds them.
    a.w.step();
    EXPECT_EQ(a.w.scene->find_path("Ads2"), nullptr);
    // Only the registered service starts the SDK.
    EXPECT_EQ(a.calls(), (Lines{"initialize " + kBanner, "register_banner_units " + kBanner,
                                "register_interstitial_units " + kInterstitial, "register_rewarded_units " + kRewarded}));
}

TEST(Mediation, InstanceSurvivesASceneLoadAndTheReloadedCopyIsRemoved) {
    AdsWorld a;
    auto& m = a.start();
    auto& level = a.w.object("Level");
    a.w.build(level);
    // Clears the scene as a load does. The level goes, while the service's object stays because it
    // was marked to be kept.
    a.w.scene->clear_for_load();
    EXPECT_EQ(a.w.scene->find_path("Level"), nullptr);
    ASSERT_NE(a.w.scene->find_path("Ads"), nullptr);
    EXPECT_EQ(Mediation::Instance.get(), &m);
    // The next scene carries its own copy of the service: it removes itself.
    auto& again = a.w.object("Ads");
    a.w.add<Mediation>(again);
    a.w.build(again);
    a.w.step();
    EXPECT_EQ(Mediation::Instance.get(), &m);
    // Both objects are called Ads, so a lookup by name could not tell them apart; the count of
    // roots shows that just one is left.
    EXPECT_EQ(a.w.scene->roots().size(), 1u);
    EXPECT_TRUE(a.calls().empty());  // nothing started twice
}

TEST(Mediation, InactiveServiceStillHoldsThePlaceButARemovedOneDoesNot) {
    AdsWorld a;
    auto& m = a.start();
    // Switching the object off does not free the place, so a newcomer still removes itself.
    m.object().set_active(false);
    auto& other = a.w.object("Other");
    a.w.add<Mediation>(other);
    a.w.build(other);
    EXPECT_TRUE(other.destroyed());
    EXPECT_EQ(Mediation::Instance.get(), &m);
    a.w.scene->destroy(m.object());
    // The destroyed service is gone after this step. The instance then tests as false, and the
    // next service built can take the place.
    a.w.step();
    EXPECT_FALSE(Mediation::Instance);
    auto& next = a.w.object("Next");
    auto& m2 = a.w.add<Mediation>(next);
    a.w.build(next);
    EXPECT_EQ(Mediation::Instance.get(), &m2);
}

// Against the shipped SDK: the banner's states through the service.
TEST(Mediation, HiddenBannerComesBackOnShowWithAFreshRequest) {
    platform::LocalAdSdk sdk("");
    testing_support::GameWorld w(&sdk);
    auto& o = w.object("Ads");
    auto& m = w.add<Mediation>(o);
    w.build(o);
    w.step();
    m.RequestBanner();
    sdk.update(1.0f);
    ASSERT_NE(sdk.banner(kBanner), nullptr);
    EXPECT_EQ(sdk.banner(kBanner)->state, platform::BannerState::Shown);
    EXPECT_EQ(sdk.banner(kBanner)->position, platform::AdPosition::TopCenter);
    // Discards the start-up and request lines, so that the next two comparisons each hold one
    // operation.
    sdk.take_calls();
    m.HideBanner();
    EXPECT_EQ(sdk.banner(kBanner)->state, platform::BannerState::Hidden);
    EXPECT_EQ(sdk.take_calls(), (Lines{"show_banner " + kBanner + " hide"}));
    m.ShowBanner();
    // No update is needed, because hiding kept the loaded banner. The request that follows the
    // show refreshes it without taking it off the screen.
    EXPECT_EQ(sdk.banner(kBanner)->state, platform::BannerState::Shown);
    EXPECT_EQ(sdk.take_calls(), (Lines{"show_banner " + kBanner + " show", kBannerRequest}));
    m.DestroyBanner();
    EXPECT_EQ(sdk.banner(kBanner)->state, platform::BannerState::Destroyed);
    // After a destroy a new request is the way back, and it has to load again, hence the update.
    m.RequestBanner();
    sdk.update(1.0f);
    EXPECT_EQ(sdk.banner(kBanner)->state, platform::BannerState::Shown);
    EXPECT_EQ(sdk.banners().size(), 1u);
}

TEST(Mediation, ShowInterstitialBeforeAnyLoadShowsNothingAndRequests) {
    platform::LocalAdSdk sdk("");
    testing_support::GameWorld w(&sdk);
    auto& o = w.object("Ads");
    auto& m = w.add<Mediation>(o);
    w.build(o);
    w.step();
    // Nothing is loaded, so the show has no effect, but the request it ends with starts the load.
    // That is why the second show succeeds although the test never requests an ad itself.
    m.ShowInterstitial();
    EXPECT_EQ(sdk.overlay().kind, platform::FullScreenKind::None);
    sdk.update(5.0f);
    EXPECT_TRUE(sdk.ready(kInterstitial));
    m.ShowInterstitial();
    // The second show also ends with a request, which must not disturb the ad now on screen.
    EXPECT_EQ(sdk.overlay().kind, platform::FullScreenKind::Interstitial);
    EXPECT_EQ(sdk.overlay().ad_unit, kInterstitial);
}

}  // namespace
