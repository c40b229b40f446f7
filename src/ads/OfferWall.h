// The offer button: shown while a rewarded ad is ready; each reward received
// adds 5 to the run's counter, shown in a text label.
//
// Polling: while the button is hidden, CheckRewardedVideo requests a rewarded
// ad every 2 s of scaled time (so a pause holds it). It starts on the first
// frame when EnabeOfferWall is set, and again after every reward.
#pragma once

#include "platform/services/ad_sdk.h"
#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/core/routine.h"
#include "platform/ui/widgets.h"

namespace ads {

class OfferWall : public platform::Component {
public:
    bool EnabeOfferWall = false;         // start polling on the first frame
    platform::ObjectRef offerWallButton;  // shown while a rewarded ad is ready
    platform::Ref<platform::Text> totalText;
    // The total reward of the run, 5 per reward, shared by every OfferWall;
    // 0 at the start of the run and never saved.
    static int counter;

    void ShowRewardedVideo();        // the offer button's handler
    void OnRewardedVideoLoaded();    // the SDK's rewarded-ad-loaded notification
    void RewardedVideoCompleted();   // the SDK's reward-received notification
    platform::Routine CheckRewardedVideo();

    void on_created() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_first_frame() override;
    void on_frame(float delta) override;

    static void describe(platform::Describer<OfferWall>& d);

private:
    void show_counter();
    // Subscriptions while live; the SDK they were made with.
    platform::AdSdk* subscribed_sdk_ = nullptr;
    platform::AdSdk::Subscription loaded_sub_ = 0;
    platform::AdSdk::Subscription reward_sub_ = 0;
};

}  // namespace ads
