// The shipped advertising SDK: house ads served locally, with no network.
//
// Time: every load takes a simulated delay counted in real (unscaled) frame
// seconds, advanced by update(dt_s), which the application calls once per
// frame on the main thread. The two notifications are raised from update()
// only, so handlers always run on the main thread and never inside the call
// that caused them. Rewarded-loaded is raised when a rewarded load finds an
// ad, and again for each later request of that unit while the ad waits. Whether a load finds an ad is drawn from a generator
// seeded by the settings: the same calls and frames give the same ads.
//
// What is on screen is state for the renderer: banners() (one per ad unit),
// overlay() (the full-screen ad, closed with close_overlay()) and
// consent_dialog() (answered with answer_consent_dialog()).
//
// Consent: rules_apply() is Unknown until initialize(), then Yes or No from
// the settings, and Yes after force_rules_apply(). The user's choice is kept
// in the SDK's own store, <data_dir>/ads-consent.json; a damaged store is
// ignored with a log line. Where the rules apply and consent is not given, ads
// are served non-personalised (the `personalised` flag of each served ad).
//
// Pacing, as ad networks cap how often full-screen ads come: no interstitial
// is ready before `first_full_screen_after_s` of the SDK's clock, nor within
// `full_screen_interval_s` after any full-screen ad was shown. A load that
// finishes sooner waits, and show_interstitial has no effect meanwhile. The
// SDK's clock is the sum of update() times: the application's frame clock,
// so a headless run at a fixed frame time paces the same way every time.
// The app may also hold interstitials back for a while
// (hold_interstitials). Rewarded ads, which the player asks for, are not held
// back.
//
// The consent dialog is loaded again after each answer (where the rules
// apply), so that it can be shown again whenever the player asks.
//
// Every call made is recorded as a readable line (see ad_call in ad_sdk.h);
// take_calls() hands them over, oldest first.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/ad_sdk.h"

namespace platform {

class DebugLog;

struct LocalAdSdkSettings {
    float banner_load_s = 0.5f;       // request to banner on screen
    float full_screen_load_s = 2.0f;  // interstitial or rewarded request to ready
    float consent_load_s = 0.5f;      // load_consent_dialog to dialog ready
    float fill_rate = 1.0f;           // chance in [0, 1] that a load finds an ad
    std::uint64_t seed = 1;           // fill decisions and creatives
    bool rules_apply = true;          // the answer once initialised
    bool limit_ad_tracking = false;   // the device asks not to be tracked: status reads DoNotTrack
    float rewarded_watch_s = 5.0f;    // on screen this long, a rewarded ad counts as watched
    int house_ads = 4;                // creatives to pick from, numbered from 0
    // Pacing (0: none held back). The game sets its own from its build settings.
    float first_full_screen_after_s = 0;  // s of the SDK clock before the first interstitial may be ready
    float full_screen_interval_s = 0;     // s after a full-screen ad shows before the next interstitial
};

enum class BannerState { None, Requested, Shown, Hidden, Destroyed };
const char* to_string(BannerState s);

struct LocalBanner {
    std::string ad_unit;
    BannerState state = BannerState::None;
    AdPosition position = AdPosition::TopLeft;
    AdMaxSize max_size = AdMaxSize::Width300Height50;
    float load_left_s = 0;    // while Requested
    bool hide_on_load = false;  // hidden before it loaded
    bool personalised = false;  // of the banner on screen or hidden
    int creative = 0;
};

enum class FullScreenKind { None, Interstitial, Rewarded };

// The full-screen ad on screen, if any.
struct LocalOverlay {
    FullScreenKind kind = FullScreenKind::None;
    std::string ad_unit;
    bool personalised = false;
    int creative = 0;
    float shown_s = 0;     // real seconds on screen
    bool watched = false;  // rewarded: closing now grants the reward
};

enum class ConsentDialogState { None, Loading, Ready, Shown };

class LocalAdSdk final : public AdSdk {
public:
    // `data_dir` holds the consent store; empty keeps the choice in memory
    // only. `log` (may be null) gets the SDK's problem reports.
    explicit LocalAdSdk(std::string data_dir, LocalAdSdkSettings settings = {}, DebugLog* log = nullptr);

    void initialize(const std::string& ad_unit) override;
    void register_banner_units(const std::vector<std::string>& units) override;
    void register_interstitial_units(const std::vector<std::string>& units) override;
    void register_rewarded_units(const std::vector<std::string>& units) override;

    void request_banner(const std::string& ad_unit, AdPosition position, AdMaxSize max_size) override;
    void show_banner(const std::string& ad_unit, bool show) override;
    void destroy_banner(const std::string& ad_unit) override;
    void request_interstitial(const std::string& ad_unit, const std::string& keywords,
                              const std::string& user_data_keywords) override;
    void show_interstitial(const std::string& ad_unit) override;
    void request_rewarded(const RewardedRequest& request) override;
    void show_rewarded(const std::string& ad_unit) override;

    Subscription on_rewarded_loaded(Handler h) override;
    Subscription on_reward_received(Handler h) override;
    void unsubscribe(Subscription s) override;

    RulesApply rules_apply() override;
    void load_consent_dialog() override;
    ConsentStatus consent_status() override;
    void show_consent_dialog() override;
    void grant_consent() override;
    void revoke_consent() override;
    void force_rules_apply() override;
    void hold_interstitials(bool held) override { interstitials_held_ = held; }
    bool interstitials_held() const { return interstitials_held_; }

    // --- The application's side (main thread).
    // Advances loads, the overlay's watch time, and raises due notifications.
    void update(float dt_s);
    // Closes the full-screen ad; a watched rewarded ad grants its reward (raised
    // by the next update). False when nothing is on screen.
    bool close_overlay();
    // The player watched the rewarded ad to its end: it counts as watched and
    // closes, granting the reward. False when no rewarded ad is on screen.
    bool complete_rewarded();
    // The player's choice in the shown consent dialog; it is stored and the
    // dialog closes. False when no dialog is shown.
    bool answer_consent_dialog(bool consent);
    std::vector<std::string> take_calls();

    // --- State for the renderer and for tests.
    const LocalAdSdkSettings& settings() const { return settings_; }
    const std::vector<LocalBanner>& banners() const { return banners_; }  // in first-request order
    const LocalBanner* banner(const std::string& ad_unit) const;
    const LocalOverlay& overlay() const { return overlay_; }
    // Whether a full-screen ad of the unit is loaded and waiting to be shown.
    bool ready(const std::string& ad_unit) const;
    ConsentDialogState consent_dialog() const { return dialog_; }
    // The stored choice (Unknown when none), before limit_ad_tracking.
    ConsentStatus stored_consent() const { return stored_; }
    // Seconds of update() so far, and when the next interstitial may be ready.
    double clock_s() const { return clock_s_; }
    double interstitial_allowed_at_s() const { return interstitial_at_s_; }
    static std::string consent_store_path(const std::string& data_dir);
    // Banner size in screen pixels for a maximum size (ScreenWidth… use `screen_width`).
    static std::pair<float, float> banner_pixels(AdMaxSize size, float screen_width);

private:
    struct Slot {  // one full-screen ad unit's cache
        std::string ad_unit;
        FullScreenKind kind = FullScreenKind::None;
        bool loading = false;
        bool ready = false;
        float load_left_s = 0;
        int creative = 0;
    };
    struct Listener {
        Subscription id = 0;
        bool reward = false;  // false: rewarded-loaded
        Handler handler;
    };

    void record(std::string line) { calls_.push_back(std::move(line)); }
    bool serves(const std::string& ad_unit, const std::vector<std::string>& units) const;
    LocalBanner* find_banner(const std::string& ad_unit);
    Slot* find_slot(const std::string& ad_unit, FullScreenKind kind);
    void request_full_screen(const std::string& ad_unit, FullScreenKind kind);
    void show_full_screen(const std::string& ad_unit, FullScreenKind kind);
    bool fills();
    int pick_creative();
    bool personalised_now();
    void raise(bool reward);
    void load_store();
    void save_store();
    void report(const std::string& line);

    std::string data_dir_;
    LocalAdSdkSettings settings_;
    DebugLog* log_;
    std::mt19937_64 rng_;
    bool initialized_ = false;
    bool forced_ = false;
    ConsentStatus stored_ = ConsentStatus::Unknown;
    std::vector<std::string> banner_units_, interstitial_units_, rewarded_units_;
    std::vector<LocalBanner> banners_;
    std::vector<Slot> slots_;
    LocalOverlay overlay_;
    ConsentDialogState dialog_ = ConsentDialogState::None;
    float dialog_load_left_s_ = 0;
    double clock_s_ = 0;
    double interstitial_at_s_ = 0;
    bool interstitials_held_ = false;
    std::vector<Listener> listeners_;
    Subscription next_subscription_ = 1;
    std::vector<bool> pending_;  // notifications to raise, in order (true: reward)
    std::vector<std::string> calls_;
};

}  // namespace platform
