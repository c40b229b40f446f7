// The game's single ad service, between the game and the advertising SDK. It
// survives scene loads; callers reach the one live service through Instance.
//
// Every operation returns at once, gives no result and changes no game state;
// at most it writes debug log lines. The service never listens to the SDK:
// each show operation ends by requesting the same format again, so the next
// show finds a fresh ad. With no SDK in the services (services().ads null)
// the operations only log.
#pragma once

#include <string>
#include <vector>

#include "platform/services/ad_sdk.h"
#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace ads {

// The scene's banner settings are the SDK's own positions and sizes.
using BannerPosition = platform::AdPosition;
using BannerSize = platform::AdMaxSize;

class Mediation : public platform::Component {
public:
    // The live service: empty until the first Mediation is created, then that
    // one for the rest of the run (it reads empty again only once its object
    // has left the scene). Callers do not test it.
    static platform::Ref<Mediation> Instance;

    // Scene settings, read once at start-up (changing them later changes nothing).
    BannerPosition bannerPosition = BannerPosition::TopCenter;
    BannerSize bannerSize = BannerSize::Width336Height280;
    // Working copies passed with every banner request; set at start-up.
    platform::AdPosition position = platform::AdPosition::TopLeft;
    platform::AdMaxSize size = platform::AdMaxSize::Width300Height50;

    // The build's ad units, one per format (build settings). Fixed at
    // construction; not scene settings.
    Mediation();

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

    // A race began (course play tells it at each course start). The first
    // `ad_free_races` races of a run show no full-screen ad: over them the
    // SDK is asked to hold interstitials back (ShowInterstitial still makes
    // its calls, which then show nothing), and from the next race on it lets
    // them through, spaced by its own pacing (build settings).
    void Race_started();
    int races_started() const { return races_started_; }
    int ad_free_races;  // build setting, read at construction

    // Instance for a caller that may run in a scene without the service (a
    // scene-authoring fault): the service, or nullptr after a log line naming
    // the caller's object.
    static Mediation* instance_for(const platform::Component& caller);

    // True for a missing list and for an empty one.
    static bool IsAdUnitArrayNullOrEmpty(const std::vector<std::string>* units);

    // The single-instance rule: a newcomer while a service is registered
    // destroys its own object; otherwise it registers and survives scene loads.
    void on_created() override;
    // Start-up: initialise the SDK, register the three lists, copy the settings.
    void on_first_frame() override;

    static void describe(platform::Describer<Mediation>& d);

    std::vector<std::string> _bannerAdUnits;
    std::vector<std::string> _interstitialAdUnits;
    std::vector<std::string> _rewardedVideoAdUnits;

private:
    void log(const std::string& line) const;
    platform::AdSdk* sdk() const;
    int races_started_ = 0;
};

}  // namespace ads
