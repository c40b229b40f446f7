#include "ads/OfferWall.h"

#include <memory>
#include <string>

#include "ads/Mediation.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace ads {

int OfferWall::counter = 0;

void OfferWall::describe(platform::Describer<OfferWall>& d) {
    d.field("EnabeOfferWall", &OfferWall::EnabeOfferWall);
    d.field("offerWallButton", &OfferWall::offerWallButton).require();
    d.field("totalText", &OfferWall::totalText).require();
    d.op("ShowRewardedVideo", &OfferWall::ShowRewardedVideo);
    d.op("OnRewardedVideoLoaded", &OfferWall::OnRewardedVideoLoaded);
    d.op("RewardedVideoCompleted", &OfferWall::RewardedVideoCompleted);
    d.routine("CheckRewardedVideo", &OfferWall::CheckRewardedVideo);
}

void OfferWall::on_created() {
    if (Mediation* m = Mediation::instance_for(*this)) m->RequestRewarded();
}

void OfferWall::on_activated() {
    platform::AdSdk* sdk = services().ads;
    if (!sdk || subscribed_sdk_) return;
    // The handlers hold the component weakly: a notification that arrives
    // after the component has gone does nothing.
    std::weak_ptr<platform::Component> self = weak_from_this();
    subscribed_sdk_ = sdk;
    loaded_sub_ = sdk->on_rewarded_loaded([self] {
        if (auto c = self.lock()) static_cast<OfferWall&>(*c).OnRewardedVideoLoaded();
    });
    reward_sub_ = sdk->on_reward_received([self] {
        if (auto c = self.lock()) static_cast<OfferWall&>(*c).RewardedVideoCompleted();
    });
}

void OfferWall::on_deactivated() {
    if (!subscribed_sdk_) return;
    subscribed_sdk_->unsubscribe(loaded_sub_);
    subscribed_sdk_->unsubscribe(reward_sub_);
    subscribed_sdk_ = nullptr;
    loaded_sub_ = reward_sub_ = 0;
}

void OfferWall::on_first_frame() {
    if (offerWallButton) offerWallButton->set_active(false);
    if (EnabeOfferWall) start_routine("CheckRewardedVideo");
}

void OfferWall::on_frame(float) { show_counter(); }

void OfferWall::show_counter() {
    if (totalText) totalText->text = std::to_string(counter);
}

platform::Routine OfferWall::CheckRewardedVideo() {
    // The first check comes at once; every request follows a wait.
    while (!(offerWallButton && offerWallButton->active_self())) {
        co_await platform::wait_seconds(2.0f);
        if (Mediation* m = Mediation::instance_for(*this)) m->RequestRewarded();
    }
}

void OfferWall::ShowRewardedVideo() {
    if (Mediation* m = Mediation::instance_for(*this)) m->ShowRewarded();
}

void OfferWall::OnRewardedVideoLoaded() {
    if (offerWallButton) offerWallButton->set_active(true);
}

void OfferWall::RewardedVideoCompleted() {
    counter += 5;
    show_counter();
    if (offerWallButton) offerWallButton->set_active(false);
    // A reward that comes while the previous poll is still waiting would
    // otherwise leave two polls running side by side for good.
    stop_routine("CheckRewardedVideo");
    start_routine("CheckRewardedVideo");
}

}  // namespace ads
