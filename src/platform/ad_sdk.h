// The advertising SDK as the game sees it. Every call returns at once; the SDK
// works in the background and raises its two notifications on the main thread.
#pragma once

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

struct RewardedRequest {
    std::string ad_unit;
    std::string keywords;
    std::string user_data_keywords;
    double latitude = 0;
    double longitude = 0;
    std::string customer_id;
};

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

    virtual Subscription on_rewarded_loaded(Handler h) = 0;
    virtual Subscription on_reward_received(Handler h) = 0;
    virtual void unsubscribe(Subscription s) = 0;

    virtual RulesApply rules_apply() = 0;
    virtual void load_consent_dialog() = 0;
    virtual ConsentStatus consent_status() = 0;
    virtual void show_consent_dialog() = 0;
    virtual void grant_consent() = 0;
    virtual void revoke_consent() = 0;
    virtual void force_rules_apply() = 0;
};

}  // namespace platform
