// The game's single ad service, between the game and the advertising SDK. It
// survives scene loads; callers reach the one live service through Instance.
#pragma once

#include <string>
#include <vector>

#include "platform/ad_sdk.h"
#include "platform/class_info.h"
#include "platform/component.h"

namespace ads {

enum class BannerPosition : int { TopLeft, TopCenter, TopRight, Centered, BottomLeft, BottomCenter, BottomRight };
enum class BannerSize : int {
    Width300Height50,
    Width300Height250,
    Width320Height50,
    Width336Height280,
    Width468Height60,
    Width728Height90,
    Width970Height90,
    Width970Height250,
    ScreenWidthHeight50,
    ScreenWidthHeight90,
    ScreenWidthHeight250,
    ScreenWidthHeight280,
};

class Mediation : public platform::Component {
public:
    static platform::Ref<Mediation> Instance;

    BannerPosition bannerPosition = BannerPosition::TopCenter;
    BannerSize bannerSize = BannerSize::Width336Height280;
    platform::AdPosition position = platform::AdPosition::TopLeft;
    platform::AdMaxSize size = platform::AdMaxSize::Width300Height50;

    void LoadConsent();
    void RequestBanner();
    void RequestInterstitial();
    void ShowBanner();
    void ShowInterstitial();
    void HideBanner();
    void DestroyBanner();
    void RequestRewarded();
    void ShowRewarded();
    void ShowConsent();
    void GrantConsent();
    void RevokeConsent();

    static bool IsAdUnitArrayNullOrEmpty(const std::vector<std::string>* units);

    void on_created() override;
    void on_first_frame() override;

    static void describe(platform::Describer<Mediation>& d);

    std::vector<std::string> _bannerAdUnits;
    std::vector<std::string> _interstitialAdUnits;
    std::vector<std::string> _rewardedVideoAdUnits;
};

}  // namespace ads
