/*
 * Runs an ad SDK on hand-fed time together with the layer that turns its state into boxes on a
 * 1280 by 720 screen, and checks what taps on those boxes do. A test requests an ad, waits for it,
 * shows it, updates the layer and then taps. The layer reads the SDK only in its update, so a show
 * call needs one after it before its boxes can be found. Taps go the other way, through the layer
 * into the SDK.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/services/local_ad_sdk.h"
#include "platform/ui/ad_layer.h"

using namespace platform;

namespace {

// Three different ids of 32 characters each. kB serves twice, as the value given to initialize and
// as the banner unit.
const std::string kB(32, 'b'), kI(32, 'c'), kR(32, 'd');
constexpr float kW = 1280, kH = 720;

struct Ads {
    LocalAdSdk sdk{""};
    AdLayer layer;

    Ads() {
        sdk.initialize(kB);
        sdk.register_banner_units({kB});
        sdk.register_interstitial_units({kI});
        sdk.register_rewarded_units({kR});
    }
    // Time passes in steps of 0.1 s, so s is in effect rounded up to whole steps. The layer is
    // updated once at the end and sees just the final state.
    void wait(float s) {
        for (float t = 0; t < s; t += 0.1f) sdk.update(0.1f);
        layer.update(sdk, kW, kH);
    }
    // Gives the first box of that part, or null. The pointer refers into the layer's own boxes, so
    // look it up again after an update instead of keeping it.
    const AdBox* find(AdPart part) const {
        const auto& b = layer.boxes();
        const auto it = std::find_if(b.begin(), b.end(), [&](const AdBox& x) { return x.part == part; });
        return it == b.end() ? nullptr : &*it;
    }
    // False means either that the part has no box or that the layer did not take the tap.
    bool tap_middle(AdPart part) {
        const AdBox* b = find(part);
        if (!b) return false;
        return layer.tap(sdk, b->rect.x + b->rect.w / 2, b->rect.y + b->rect.h / 2);
    }
};

TEST(AdLayer, AFullScreenAdTakesEveryTapUntilItsCloseButtonIsTapped) {
    Ads a;
    a.sdk.request_interstitial(kI, "", "");
    a.wait(2.5f);
    a.sdk.show_interstitial(kI);
    a.layer.update(a.sdk, kW, kH);
    ASSERT_TRUE(a.find(AdPart::FullScreen));
    const AdBox* close = a.find(AdPart::FullScreenClose);
    ASSERT_TRUE(close);
    // The close button is on screen, in the top right corner.
    EXPECT_GE(close->rect.x, kW / 2);
    EXPECT_LE(close->rect.x + close->rect.w, kW);
    EXPECT_LE(close->rect.y + close->rect.h, kH / 2);
    EXPECT_TRUE(a.layer.blocks_game());

    EXPECT_TRUE(a.layer.tap(a.sdk, 10, kH - 10));  // the ad's body: taken, nothing closes
    EXPECT_EQ(a.sdk.overlay().kind, FullScreenKind::Interstitial);
    EXPECT_TRUE(a.tap_middle(AdPart::FullScreenClose));
    EXPECT_EQ(a.sdk.overlay().kind, FullScreenKind::None);
    // There is no layer update between the tap and this check: closing must free the game at once.
    EXPECT_FALSE(a.layer.blocks_game());
    EXPECT_FALSE(a.layer.tap(a.sdk, 10, kH - 10)) << "with no ad up, taps belong to the game";
}

TEST(AdLayer, ClosingAWatchedRewardedAdGrantsTheReward) {
    Ads a;
    int rewards = 0;
    a.sdk.on_reward_received([&] { ++rewards; });
    RewardedRequest r;
    r.ad_unit = kR;
    a.sdk.request_rewarded(r);
    a.wait(2.5f);
    a.sdk.show_rewarded(kR);
    // Half a second past the watch time, so the ad counts as watched when its close button is
    // tapped.
    a.wait(a.sdk.settings().rewarded_watch_s + 0.5f);
    EXPECT_TRUE(a.tap_middle(AdPart::FullScreenClose));
    a.wait(0.2f);
    EXPECT_EQ(rewards, 1);
}

TEST(AdLayer, ABannerClosedByThePlayerStaysAwayUntilANewBannerIsShown) {
    Ads a;
    a.sdk.request_banner(kB, AdPosition::BottomCenter, AdMaxSize::Width320Height50);
    a.wait(1.0f);
    a.sdk.show_banner(kB, true);
    a.layer.update(a.sdk, kW, kH);
    const AdBox* banner = a.find(AdPart::Banner);
    ASSERT_TRUE(banner);
    EXPECT_NEAR(banner->rect.y + banner->rect.h, kH, 0.5f) << "a bottom banner sits on the bottom edge";
    EXPECT_FALSE(a.layer.blocks_game());

    EXPECT_TRUE(a.tap_middle(AdPart::BannerClose));
    // The boxes are built again while the SDK still reports the banner as shown, so the layer
    // itself has to remember that the player closed it.
    a.layer.update(a.sdk, kW, kH);
    EXPECT_FALSE(a.find(AdPart::Banner));
    EXPECT_EQ(a.sdk.banner(kB)->state, BannerState::Shown) << "the SDK is not told: the game did not hide it";

    a.sdk.show_banner(kB, false);
    a.sdk.request_banner(kB, AdPosition::BottomCenter, AdMaxSize::Width320Height50);
    a.wait(1.0f);
    a.sdk.show_banner(kB, true);
    a.layer.update(a.sdk, kW, kH);
    EXPECT_TRUE(a.find(AdPart::Banner)) << "a newly shown banner is drawn again";
}

TEST(AdLayer, TheConsentDialogIsAnsweredByItsButtons) {
    // Each answer gets a fresh SDK, so consent stored by the first pass cannot decide the second.
    for (bool accept : {true, false}) {
        Ads a;
        a.sdk.load_consent_dialog();
        a.wait(1.0f);
        a.sdk.show_consent_dialog();
        a.layer.update(a.sdk, kW, kH);
        ASSERT_TRUE(a.find(AdPart::ConsentPanel));
        EXPECT_TRUE(a.layer.blocks_game());
        EXPECT_TRUE(a.tap_middle(accept ? AdPart::ConsentAccept : AdPart::ConsentDecline));
        EXPECT_NE(a.sdk.consent_dialog(), ConsentDialogState::Shown);
        EXPECT_FALSE(a.layer.blocks_game() && a.find(AdPart::ConsentPanel));
        EXPECT_EQ(a.sdk.stored_consent(), accept ? ConsentStatus::Consented : ConsentStatus::Denied);
    }
}

}  // namespace
