// Exposes the ad service's operations to buttons, and asks for every ad
// format on its own first frame (after forcing the data-protection rules on).
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace ads {

class Brava_AdsManager : public platform::Component {
public:
    // Each calls the operation of the same name on Mediation::Instance.
    void RequestBanner();
    void DestroyBanner();
    void ShowBanner();
    void HideBanner();
    void RequestInterstitial();
    void ShowInterstitial();
    void RequestRewarded();
    void LoadConsent();
    void RevokeConsent();

    // Class-level: the SDK's force-data-protection-rules call, on the SDK of
    // the registered service's run. Does nothing before a service exists.
    static void ForceGDPR();

    // Game-services buttons of the original menu; they do nothing.
    void SignIn() {}
    void Achievements() {}
    void Leaderboard() {}
    void SignOut() {}

    void on_first_frame() override;

    static void describe(platform::Describer<Brava_AdsManager>& d);

private:
    void ForceGDPR_pressed() { ForceGDPR(); }  // the button form of ForceGDPR
};

}  // namespace ads
