// The advertising SDK as the game sees it. Every call returns at once; the SDK
// works in the background and raises its two notifications on the main thread.
//
// Implementations: LocalAdSdk (local_ad_sdk.h, the shipped one, house ads) and
// the tests' recording double. Both write each call as one readable line,
// "request_banner <unit> TopCenter Width336Height280"; the names below are the
// words used in those lines.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The SDK's banner positions and maximum sizes, in the SDK's own order.
enum class AdPosition : int { TopLeft, TopCenter, TopRight, Centered, BottomLeft, BottomCenter, BottomRight };
enum class AdMaxSize : int {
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

enum class RulesApply { Unknown, Yes, No };
// In the SDK's order.
enum class ConsentStatus { Unknown, Denied, DoNotTrack, PotentialWhitelist, Consented };

// Names of the values, in the order of the enumerations.
inline const char* to_string(AdPosition p) {
    static const char* const names[] = {"TopLeft",    "TopCenter",    "TopRight",   "Centered",
                                        "BottomLeft", "BottomCenter", "BottomRight"};
    const int i = static_cast<int>(p);
    return i >= 0 && i < 7 ? names[i] : "?";
}
inline const char* to_string(AdMaxSize s) {
    static const char* const names[] = {
        "Width300Height50",  "Width300Height250",   "Width320Height50",    "Width336Height280",
        "Width468Height60",  "Width728Height90",    "Width970Height90",    "Width970Height250",
        "ScreenWidthHeight50", "ScreenWidthHeight90", "ScreenWidthHeight250", "ScreenWidthHeight280"};
    const int i = static_cast<int>(s);
    return i >= 0 && i < 12 ? names[i] : "?";
}
inline const char* to_string(RulesApply r) {
    switch (r) {
        case RulesApply::Unknown: return "Unknown";
        case RulesApply::Yes: return "Yes";
        case RulesApply::No: return "No";
    }
    return "?";
}
inline const char* to_string(ConsentStatus c) {
    static const char* const names[] = {"Unknown", "Denied", "DoNotTrack", "PotentialWhitelist", "Consented"};
    const int i = static_cast<int>(c);
    return i >= 0 && i < 5 ? names[i] : "?";
}

// The rewarded request's fixed values besides the unit come from the caller;
// the SDK takes no mediation settings and no custom data.
struct RewardedRequest {
    std::string ad_unit;
    std::string keywords;
    std::string user_data_keywords;
    double latitude = 0;
    double longitude = 0;
    std::string customer_id;
};

// The readable call lines that both implementations record. Strings that may
// be empty or hold blanks are quoted.
namespace ad_call {
inline std::string quoted(const std::string& s) { return "\"" + s + "\""; }
inline std::string with_units(const char* op, const std::vector<std::string>& units) {
    std::string line = op;
    for (const auto& u : units) line += " " + u;
    return line;
}
inline std::string request_banner(const std::string& unit, AdPosition p, AdMaxSize s) {
    return "request_banner " + unit + " " + to_string(p) + " " + to_string(s);
}
inline std::string show_banner(const std::string& unit, bool show) {
    return "show_banner " + unit + (show ? " show" : " hide");
}
inline std::string request_interstitial(const std::string& unit, const std::string& keywords,
                                        const std::string& user_data_keywords) {
    return "request_interstitial " + unit + " " + quoted(keywords) + " " + quoted(user_data_keywords);
}
inline std::string request_rewarded(const RewardedRequest& r) {
    char where[64];
    std::snprintf(where, sizeof where, "%.4f %.4f", r.latitude, r.longitude);
    return "request_rewarded " + r.ad_unit + " " + quoted(r.keywords) + " " + quoted(r.user_data_keywords) + " " +
           where + " " + quoted(r.customer_id);
}
}  // namespace ad_call

class AdSdk {
public:
    virtual ~AdSdk() = default;
    using Handler = std::function<void()>;
    using Subscription = int;  // 0 is none

    virtual void initialize(const std::string& ad_unit) = 0;
    virtual void register_banner_units(const std::vector<std::string>& units) = 0;
    virtual void register_interstitial_units(const std::vector<std::string>& units) = 0;
    virtual void register_rewarded_units(const std::vector<std::string>& units) = 0;

    virtual void request_banner(const std::string& ad_unit, AdPosition position, AdMaxSize max_size) = 0;
    virtual void show_banner(const std::string& ad_unit, bool show) = 0;
    virtual void destroy_banner(const std::string& ad_unit) = 0;
    virtual void request_interstitial(const std::string& ad_unit, const std::string& keywords,
                                      const std::string& user_data_keywords) = 0;
    virtual void show_interstitial(const std::string& ad_unit) = 0;
    virtual void request_rewarded(const RewardedRequest& request) = 0;
    virtual void show_rewarded(const std::string& ad_unit) = 0;

    // Notifications without data, raised on the main thread. A subscription
    // lasts until unsubscribe(); unsubscribing 0 or an unknown id does nothing.
    virtual Subscription on_rewarded_loaded(Handler h) = 0;
    virtual Subscription on_reward_received(Handler h) = 0;
    virtual void unsubscribe(Subscription s) = 0;

    // Consent under the data-protection rules. rules_apply() is Unknown until
    // the SDK has an answer; force_rules_apply() makes it Yes from then on.
    virtual RulesApply rules_apply() = 0;
    virtual void load_consent_dialog() = 0;
    virtual ConsentStatus consent_status() = 0;
    virtual void show_consent_dialog() = 0;
    virtual void grant_consent() = 0;
    virtual void revoke_consent() = 0;
    virtual void force_rules_apply() = 0;

    // Pacing the app asks for, as ad networks let it hold interstitials back
    // for a while (a new user's first rounds): while held, show_interstitial
    // shows nothing (the call is still made and recorded). Not held at start.
    // An SDK without pacing ignores it.
    virtual void hold_interstitials(bool held) { (void)held; }
};

}  // namespace platform
