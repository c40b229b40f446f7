// A world with the ad service on its own object, started against the
// recording double, for the ad tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ads/Mediation.h"
#include "build_settings.h"
#include "support/recording_ad_sdk.h"
#include "support/game_world.h"

namespace ads_test {

inline const std::string kBanner = build_settings::kBannerAdUnit;
inline const std::string kInterstitial = build_settings::kInterstitialAdUnit;
inline const std::string kRewarded = build_settings::kRewardedAdUnit;

// The request line the service sends for the build's rewarded unit.
inline std::string rewarded_request_line(const std::string& unit) {
    return "request_rewarded " + unit + " \"" + build_settings::kRewardedKeywords +
           "\" \"\" 37.7833 122.4167 \"customer101\"";
}

using Lines = std::vector<std::string>;

struct AdsWorld {
    testing_support::RecordingAdSdk sdk;
    testing_support::GameWorld w{&sdk};
    ads::Mediation* service = nullptr;

    // Builds the service's object, lets `tweak` change it before it is
    // created, runs its first frame and forgets what start-up did.
    ads::Mediation& start(const std::function<void(ads::Mediation&)>& tweak = {}) {
        auto& o = w.object("Ads");
        service = &w.add<ads::Mediation>(o);
        if (tweak) tweak(*service);
        w.build(o);
        w.step();
        sdk.take_calls();
        w.log.take_new();
        return *service;
    }
    Lines calls() { return sdk.take_calls(); }
    Lines logs() { return w.log.take_new(); }
};

}  // namespace ads_test
