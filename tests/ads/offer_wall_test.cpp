/*
 * Checks an offer component against an ad SDK whose calls are recorded and a scene stepped by
 * hand, so game time passes only when a test asks for it. The fixture's tests build the offer with
 * make(), raise SDK notifications themselves, then compare recorded calls, button state and text.
 * Reading the recorded calls also empties them, so a count covers only what happened since the
 * last read. The reward counter is static and outlives each scene, which is why it is reset around
 * the tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "ads/OfferWall.h"
#include "ads_fixture.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/ui/widgets.h"

using namespace ads_test;
using ads::OfferWall;

namespace {

// The service, then an offer component with its button and label.
class OfferWallTest : public ::testing::Test {
protected:
    void SetUp() override { OfferWall::counter = 0; }  // a new run
    void TearDown() override { OfferWall::counter = 0; }

    // Must run before a test uses offer, button or text, which are null until then and point into
    // the scene held by a. The click is bound by name to the root object, and build() comes last,
    // once the references and the polling flag are set.
    OfferWall& make(bool polling) {
        a.start();
        auto& root = a.w.object("Offer");
        button = &a.w.object("OfferButton", &root);
        auto& label = a.w.object("Total", &root);
        offer = &a.w.add<OfferWall>(root);
        text = &a.w.add<platform::Text>(label);
        auto& b = a.w.add<platform::Button>(*button);
        b.click_targets = {platform::ObjectRef(root)};
        b.click_handlers = {"OfferWall.ShowRewardedVideo"};
        b.click_args = {0};
        offer->EnabeOfferWall = polling;
        offer->offerWallButton = platform::ObjectRef(*button);
        offer->totalText = text;
        a.w.build(root);
        return *offer;
    }
    // Counts the rewarded requests since the last read and drops the other recorded calls with
    // them, so a second call straight after the first gives 0.
    int requests() {
        int n = 0;
        for (const auto& c : a.calls()) n += c == rewarded_request_line(kRewarded);
        return n;
    }

    AdsWorld a;
    OfferWall* offer = nullptr;
    platform::SceneObject* button = nullptr;
    platform::Text* text = nullptr;
};

// No frame has run when the calls are compared, so the request and both subscriptions belong to
// creation, in that order. Hiding the button and writing the text wait for the first step.
TEST_F(OfferWallTest, CreationRequestsAndSubscribesFirstFrameHidesTheButton) {
    make(false);
    EXPECT_EQ(a.calls(), (Lines{rewarded_request_line(kRewarded), "subscribe rewarded_loaded 1",
                                "subscribe reward_received 2"}));
    EXPECT_EQ(a.logs(), (Lines{"requesting rewarded video with AdUnit: " + kRewarded}));
    EXPECT_TRUE(button->active_self());
    a.w.step();
    EXPECT_FALSE(button->active_self());
    EXPECT_EQ(text->text, "0");
}

TEST_F(OfferWallTest, WithoutPollingTheCreationRequestCanStillBringUpTheButton) {
    make(false);
    a.w.step_seconds(10);
    EXPECT_EQ(requests(), 1);  // the one made at creation
    a.sdk.raise_rewarded_loaded();
    EXPECT_TRUE(button->active_self());
}

// The poll waits 2 s before a request: 1.9 s gives none, 2.1 s gives one. The next is due at 4 s;
// 1.0 s takes the clock to 3.1 s, the pause adds nothing, 0.8 s reaches 3.9 s and 0.3 s passes the
// mark.
TEST_F(OfferWallTest, PollsEveryTwoSecondsHeldByPauseUntilTheButtonShows) {
    make(true);
    a.calls();
    a.w.step();  // first frame: the first check comes at once, no request yet
    EXPECT_EQ(requests(), 0);
    a.w.step_seconds(1.9f);
    EXPECT_EQ(requests(), 0);
    a.w.step_seconds(0.2f);
    EXPECT_EQ(requests(), 1);
    a.w.step_seconds(1.0f);
    a.w.scene->clock().time_scale = 0;
    a.w.step_seconds(20);
    EXPECT_EQ(requests(), 0);
    a.w.scene->clock().time_scale = 1;
    a.w.step_seconds(0.8f);
    EXPECT_EQ(requests(), 0);
    a.w.step_seconds(0.3f);
    EXPECT_EQ(requests(), 1);
    // A loaded ad shows the button; the request due before the next check is still made, then polling ends.
    a.sdk.raise_rewarded_loaded();
    EXPECT_TRUE(button->active_self());
    a.w.step_seconds(2.1f);
    EXPECT_EQ(requests(), 1);
    a.w.step_seconds(10);
    EXPECT_EQ(requests(), 0);
}

TEST_F(OfferWallTest, TheButtonShowsTheRewardedAdThenRequestsTheNext) {
    make(false);
    a.w.step();
    a.sdk.raise_rewarded_loaded();
    a.calls();
    a.logs();
    ASSERT_TRUE(button->get<platform::Button>()->press());
    EXPECT_EQ(a.calls(), (Lines{"show_rewarded " + kRewarded, rewarded_request_line(kRewarded)}));
    EXPECT_EQ(a.logs(), (Lines{"showing rewarded video with AdUnit: " + kRewarded,
                               "requesting rewarded video with AdUnit: " + kRewarded}));
}

TEST_F(OfferWallTest, TwoRewardsShowTenAndEachRewardRestartsPolling) {
    make(false);
    a.w.step();
    for (int reward = 1; reward <= 2; ++reward) {
        a.sdk.raise_rewarded_loaded();
        EXPECT_TRUE(button->active_self());
        // Drops the calls made so far in this round, so the count below holds only what the poll
        // started by this reward asks for.
        a.calls();
        a.sdk.raise_reward_received();
        EXPECT_EQ(OfferWall::counter, 5 * reward);
        EXPECT_EQ(text->text, std::to_string(5 * reward));
        EXPECT_FALSE(button->active_self());
        // Polling runs after a reward even though EnabeOfferWall is off.
        a.w.step_seconds(2.1f);
        EXPECT_EQ(requests(), 1);
    }
    a.w.step();
    EXPECT_EQ(text->text, "10");
}

// A poll that survived the reward would ask after 1.0 s and the new one after 2.0 s, making two
// requests within 2.1 s. One request there, and one more in the next 2.0 s, shows that the reward
// replaced the old poll.
TEST_F(OfferWallTest, RewardDuringAPollLeavesOnePollRunning) {
    make(true);
    a.w.step();
    a.w.step_seconds(1.0f);  // the poll is half-way through its wait
    a.sdk.raise_rewarded_loaded();
    a.sdk.raise_reward_received();
    a.calls();
    a.w.step_seconds(2.1f);
    EXPECT_EQ(requests(), 1);
    a.w.step_seconds(2.0f);
    EXPECT_EQ(requests(), 1);
}

TEST_F(OfferWallTest, CounterIsSharedByEveryOfferAndShownEachFrame) {
    make(false);
    a.w.step();
    OfferWall::counter = 35;
    a.w.step();
    EXPECT_EQ(text->text, "35");
}

TEST_F(OfferWallTest, InactiveOfferHearsNoNotifications) {
    make(false);
    a.w.step();
    a.calls();
    offer->object().set_active(false);
    EXPECT_EQ(a.calls(), (Lines{"unsubscribe 1", "unsubscribe 2"}));
    EXPECT_EQ(a.sdk.subscribers(), 0);
    a.sdk.raise_rewarded_loaded();
    a.sdk.raise_reward_received();
    EXPECT_EQ(OfferWall::counter, 0);
    // active_self() is the button's own flag, not its parent's; it is off because the first frame
    // hid it and the loaded notification found no subscriber.
    EXPECT_FALSE(button->active_self());
    offer->object().set_active(true);
    EXPECT_EQ(a.sdk.subscribers(), 2);
    a.sdk.raise_rewarded_loaded();
    EXPECT_TRUE(button->active_self());
}

TEST_F(OfferWallTest, DestroyedOfferUnsubscribes) {
    make(true);
    a.w.step();
    a.w.scene->destroy(offer->object());
    a.w.step();
    EXPECT_EQ(a.sdk.subscribers(), 0);
    a.sdk.raise_reward_received();
    EXPECT_EQ(OfferWall::counter, 0);
}

// With the shipped SDK: an offer on a panel that is hidden when the game
// starts misses the notification of the ad its creation asked for; the
// polling that starts when the panel is shown still brings up the button.
TEST(OfferWallLocalSdk, PollingFindsAnAdThatLoadedWhileTheOfferWasHidden) {
    OfferWall::counter = 0;
    platform::LocalAdSdk sdk("");
    testing_support::GameWorld w(&sdk);
    // Adding 0.5 rounds to the nearest frame, so 0.1 s is 6 frames even if the product falls just
    // under. The SDK is updated after the scene in each frame, by the same frame time.
    auto run = [&](float seconds) {
        for (int f = 0; f < static_cast<int>(seconds * 60 + 0.5f); ++f) {
            w.step();
            sdk.update(w.frame_dt);
        }
    };
    auto& ads_obj = w.object("Ads");
    w.add<ads::Mediation>(ads_obj);
    w.build(ads_obj);
    run(0.1f);
    auto& panel = w.object("Shop");
    // The panel is switched off before the offer is added and built, so the offer is not listening
    // while its ad loads.
    panel.set_active(false);
    auto& button = w.object("OfferButton", &panel);
    auto& label = w.object("Total", &panel);
    auto& offer = w.add<OfferWall>(panel);
    offer.EnabeOfferWall = true;
    offer.offerWallButton = platform::ObjectRef(button);
    offer.totalText = &w.add<platform::Text>(label);
    w.build(panel);
    run(3.0f);
    ASSERT_TRUE(sdk.ready(kRewarded));  // loaded with nobody listening
    panel.set_active(true);
    // Showing the panel starts the 2 s wait; 0.1 s is too short for a request, so the button is
    // still hidden. The next 2.0 s bring the total to 2.1 s.
    run(0.1f);
    EXPECT_FALSE(button.active_self());
    run(2.0f);  // the first poll asks again and hears that the ad waits
    EXPECT_TRUE(button.active_self());
    OfferWall::counter = 0;
}

}  // namespace
