/*
 * Passes ad requests, shows and consent calls on to the ad SDK found in the scene's services, as
 * one component that stays alive across scene loads. On creation it claims the shared Instance or
 * destroys its own object; on its first frame it starts the SDK, registers the ad units and copies
 * the banner settings that later requests use. The ad operations walk their format's unit list,
 * writing a log line per unit whether or not an SDK is present. Showing an ad ends by requesting
 * that format again.
 */
#include "ads/Mediation.h"

#include "build_settings.h"
#include "platform/services/debug_log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace ads {

platform::Ref<Mediation> Mediation::Instance;

namespace {

// The rewarded request's fixed values.
constexpr double kRewardedLatitude = 37.7833;
constexpr double kRewardedLongitude = 122.4167;
constexpr char kRewardedCustomerId[] = "customer101";

}  // namespace

// Each list starts with one unit from the build settings, but the operations loop over the whole
// list, so further units need no change there.
Mediation::Mediation()
    : ad_free_races(build_settings::kFullScreenAdFreeRaces),
      _bannerAdUnits{build_settings::kBannerAdUnit},
      _interstitialAdUnits{build_settings::kInterstitialAdUnit},
      _rewardedVideoAdUnits{build_settings::kRewardedAdUnit} {}

void Mediation::describe(platform::Describer<Mediation>& d) {
    d.field("bannerPosition", &Mediation::bannerPosition)
        .names({"TopLeft", "TopCenter", "TopRight", "Centered", "BottomLeft", "BottomCenter", "BottomRight"});
    // The list holds names without values, so a name's place in it is all that ties it to a size:
    // keep the order in step with the enum.
    d.field("bannerSize", &Mediation::bannerSize)
        .names({"Width300Height50", "Width300Height250", "Width320Height50", "Width336Height280",
                "Width468Height60", "Width728Height90", "Width970Height90", "Width970Height250",
                "ScreenWidthHeight50", "ScreenWidthHeight90", "ScreenWidthHeight250", "ScreenWidthHeight280"});
    d.op("LoadConsent", &Mediation::LoadConsent);
    d.op("RequestBanner", &Mediation::RequestBanner);
    d.op("RequestInterstitial", &Mediation::RequestInterstitial);
    d.op("ShowBanner", &Mediation::ShowBanner);
    d.op("ShowInterstitial", &Mediation::ShowInterstitial);
    d.op("HideBanner", &Mediation::HideBanner);
    d.op("DestroyBanner", &Mediation::DestroyBanner);
    d.op("RequestRewarded", &Mediation::RequestRewarded);
    d.op("ShowRewarded", &Mediation::ShowRewarded);
    d.op("ShowConsent", &Mediation::ShowConsent);
    d.op("GrantConsent", &Mediation::GrantConsent);
    d.op("RevokeConsent", &Mediation::RevokeConsent);
    d.op("Race_started", &Mediation::Race_started);
}

// The race is counted before the comparison, so with ad_free_races at 2 the first and second races
// hold interstitials and the third releases them; at 0 the first race already releases them. The
// count goes up even without an SDK, and carries on across scenes because the object is kept on
// load.
void Mediation::Race_started() {
    ++races_started_;
    const bool held = races_started_ <= ad_free_races;
    if (auto* s = sdk()) s->hold_interstitials(held);
}

void Mediation::log(const std::string& line) const {
    if (auto* l = services().log) l->write(line);
}

platform::AdSdk* Mediation::sdk() const { return services().ads; }

// Null means no service is present, so callers must test the result; the log line names the
// calling class and its object's path.
Mediation* Mediation::instance_for(const platform::Component& caller) {
    if (Mediation* m = Instance.get()) return m;
    if (auto* l = caller.services().log)
        l->write(caller.class_info().name + " on '" + caller.object().path() + "': no Mediation service in the scene");
    return nullptr;
}

bool Mediation::IsAdUnitArrayNullOrEmpty(const std::vector<std::string>* units) {
    return units == nullptr || units->empty();
}

void Mediation::on_created() {
    // A service that is still in the scene (even inactive) keeps the place;
    // one whose object is being destroyed no longer counts.
    Mediation* current = Instance.get();
    // The newcomer gives way with its whole object, and returns before it can replace Instance or
    // be kept on load.
    if (current && current != this && !current->object().destroyed()) {
        scene().destroy(object());
        return;
    }
    // Being kept on load is what lets this service meet, and turn away, a copy that a later scene
    // brings.
    Instance = this;
    scene().keep_on_load(object());
}

void Mediation::on_first_frame() {
    if (auto* s = sdk()) {
        // The built-in configuration always has a banner unit; without one the
        // SDK is left uninitialised rather than started with a made-up unit.
        if (IsAdUnitArrayNullOrEmpty(&_bannerAdUnits))
            log("No banner AdUnits available");
        else
            s->initialize(_bannerAdUnits.front());
        // Registration runs even when initialize was skipped for want of a banner unit.
        s->register_banner_units(_bannerAdUnits);
        s->register_interstitial_units(_interstitialAdUnits);
        s->register_rewarded_units(_rewardedVideoAdUnits);
    }
    // RequestBanner reads these copies, so a change to bannerPosition or bannerSize after the
    // first frame does not reach later requests. They are copied with or without an SDK.
    position = bannerPosition;
    size = bannerSize;
}

// --- Banner.

void Mediation::RequestBanner() {
    // Returns without a log line; when ShowBanner is the caller, it has already reported the empty
    // list.
    if (IsAdUnitArrayNullOrEmpty(&_bannerAdUnits)) return;
    for (const auto& unit : _bannerAdUnits) {
        log("requesting banner with AdUnit: " + unit);
        if (auto* s = sdk()) s->request_banner(unit, position, size);
    }
}

void Mediation::ShowBanner() {
    if (IsAdUnitArrayNullOrEmpty(&_bannerAdUnits)) {
        log("No banner AdUnits available");
    } else {
        for (const auto& unit : _bannerAdUnits) {
            log("showing banner with AdUnit: " + unit);
            if (auto* s = sdk()) s->show_banner(unit, true);
        }
    }
    RequestBanner();
}

void Mediation::HideBanner() {
    if (IsAdUnitArrayNullOrEmpty(&_bannerAdUnits)) {
        log("No banner AdUnits available");
        return;
    }
    for (const auto& unit : _bannerAdUnits) {
        log("hiding banner with AdUnit: " + unit);
        // Hiding is the show call with false, and no new request follows it as one does in
        // ShowBanner.
        if (auto* s = sdk()) s->show_banner(unit, false);
    }
}

void Mediation::DestroyBanner() {
    if (IsAdUnitArrayNullOrEmpty(&_bannerAdUnits)) {
        log("No banner AdUnits available");
        return;
    }
    for (const auto& unit : _bannerAdUnits) {
        log("destroying banner with AdUnit: " + unit);
        if (auto* s = sdk()) s->destroy_banner(unit);
    }
}

// --- Interstitial.

void Mediation::RequestInterstitial() {
    if (IsAdUnitArrayNullOrEmpty(&_interstitialAdUnits)) return;
    for (const auto& unit : _interstitialAdUnits) {
        log("requesting interstitial with AdUnit: " + unit);
        if (auto* s = sdk()) s->request_interstitial(unit, "", "");
    }
}

void Mediation::ShowInterstitial() {
    if (IsAdUnitArrayNullOrEmpty(&_interstitialAdUnits)) {
        log("No Interstitial AdUnits available");
    } else {
        for (const auto& unit : _interstitialAdUnits) {
            log("showing interstitial with AdUnit: " + unit);
            // The hold on interstitials is not tested here: Race_started gives it to the SDK, and
            // this call is made either way.
            if (auto* s = sdk()) s->show_interstitial(unit);
        }
    }
    RequestInterstitial();
}

// --- Rewarded.

void Mediation::RequestRewarded() {
    if (IsAdUnitArrayNullOrEmpty(&_rewardedVideoAdUnits)) return;
    for (const auto& unit : _rewardedVideoAdUnits) {
        log("requesting rewarded video with AdUnit: " + unit);
        if (auto* s = sdk()) {
            platform::RewardedRequest r;
            r.ad_unit = unit;
            r.keywords = build_settings::kRewardedKeywords;
            r.user_data_keywords = "";
            r.latitude = kRewardedLatitude;
            r.longitude = kRewardedLongitude;
            r.customer_id = kRewardedCustomerId;
            s->request_rewarded(r);
        }
    }
}

void Mediation::ShowRewarded() {
    if (!IsAdUnitArrayNullOrEmpty(&_rewardedVideoAdUnits)) {
        for (const auto& unit : _rewardedVideoAdUnits) {
            log("showing rewarded video with AdUnit: " + unit);
            if (auto* s = sdk()) s->show_rewarded(unit);
        }
    }
    RequestRewarded();
}

// --- Consent. The game keeps no consent state: each test asks the SDK afresh.

void Mediation::LoadConsent() {
    auto* s = sdk();
    if (!s) return;
    if (s->rules_apply() == platform::RulesApply::Yes) s->load_consent_dialog();
}

void Mediation::ShowConsent() {
    auto* s = sdk();
    if (!s) return;
    if (s->rules_apply() != platform::RulesApply::Yes) return;
    // Reached only when the rules are known to apply. A player who denied consent is asked again
    // on each call, as is one whose status is unknown; any other status shows nothing.
    const platform::ConsentStatus status = s->consent_status();
    if (status == platform::ConsentStatus::Unknown || status == platform::ConsentStatus::Denied)
        s->show_consent_dialog();
}

void Mediation::GrantConsent() {
    if (auto* s = sdk()) s->grant_consent();
}

void Mediation::RevokeConsent() {
    if (auto* s = sdk()) s->revoke_consent();
}

}  // namespace ads
