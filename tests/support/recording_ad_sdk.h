// A test double of the advertising SDK: records every call as one readable
// line (the same lines as the local SDK, see platform::ad_call), answers the
// consent questions with settable values and raises its two notifications
// only when a test says so.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/ad_sdk.h"

namespace testing_support {

// Each override appends one line to `calls`, so a test can check both the order and the arguments
// of the ad traffic. Handlers of both notifications sit in one list, told apart by a flag, and
// raise() runs the matching ones before it returns. The consent questions return whatever answer
// is currently set, which a test may change at any time between calls.
class RecordingAdSdk : public platform::AdSdk {
public:
    std::vector<std::string> calls;
    platform::RulesApply rules_apply_answer = platform::RulesApply::Unknown;
    platform::ConsentStatus consent_status_answer = platform::ConsentStatus::Unknown;

    void set_rules_apply(platform::RulesApply r) { rules_apply_answer = r; }
    void set_consent_status(platform::ConsentStatus s) { consent_status_answer = s; }

    // The calls since the last take, oldest first.
    std::vector<std::string> take_calls() {
        // Swapping with an empty vector moves the lines out without copying them and leaves
        // `calls` empty for the next take.
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    // Raise a notification to every current subscriber, as the SDK would on the main thread.
    void raise_rewarded_loaded() { raise(false); }
    void raise_reward_received() { raise(true); }
    // Counts both kinds together: one rewarded-loaded handler and one reward-received handler give
    // 2.
    int subscribers() const { return static_cast<int>(listeners_.size()); }

    void initialize(const std::string& ad_unit) override { calls.push_back("initialize " + ad_unit); }
    void register_banner_units(const std::vector<std::string>& units) override {
        calls.push_back(platform::ad_call::with_units("register_banner_units", units));
    }
    void register_interstitial_units(const std::vector<std::string>& units) override {
        calls.push_back(platform::ad_call::with_units("register_interstitial_units", units));
    }
    void register_rewarded_units(const std::vector<std::string>& units) override {
        calls.push_back(platform::ad_call::with_units("register_rewarded_units", units));
    }
    void request_banner(const std::string& u, platform::AdPosition p, platform::AdMaxSize s) override {
        calls.push_back(platform::ad_call::request_banner(u, p, s));
    }
    void show_banner(const std::string& u, bool show) override { calls.push_back(platform::ad_call::show_banner(u, show)); }
    void destroy_banner(const std::string& u) override { calls.push_back("destroy_banner " + u); }
    void request_interstitial(const std::string& u, const std::string& k, const std::string& uk) override {
        calls.push_back(platform::ad_call::request_interstitial(u, k, uk));
    }
    void show_interstitial(const std::string& u) override { calls.push_back("show_interstitial " + u); }
    void request_rewarded(const platform::RewardedRequest& r) override {
        calls.push_back(platform::ad_call::request_rewarded(r));
    }
    void show_rewarded(const std::string& u) override { calls.push_back("show_rewarded " + u); }

    Subscription on_rewarded_loaded(Handler h) override { return subscribe(false, std::move(h)); }
    Subscription on_reward_received(Handler h) override { return subscribe(true, std::move(h)); }
    void unsubscribe(Subscription s) override {
        // The line is written even for an id that is not in the list; the erase then removes
        // nothing.
        calls.push_back("unsubscribe " + std::to_string(s));
        listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                        [s](const Listener& l) { return l.id == s; }),
                         listeners_.end());
    }

    platform::RulesApply rules_apply() override {
        calls.push_back(std::string("rules_apply ") + platform::to_string(rules_apply_answer));
        return rules_apply_answer;
    }
    void load_consent_dialog() override { calls.push_back("load_consent_dialog"); }
    platform::ConsentStatus consent_status() override {
        calls.push_back(std::string("consent_status ") + platform::to_string(consent_status_answer));
        return consent_status_answer;
    }
    void show_consent_dialog() override { calls.push_back("show_consent_dialog"); }
    // Granting or revoking only records the call. consent_status() keeps its old answer until a
    // test sets another.
    void grant_consent() override { calls.push_back("grant_consent"); }
    void revoke_consent() override { calls.push_back("revoke_consent"); }
    // Like the real SDK: the rules count as applying from then on.
    void force_rules_apply() override {
        calls.push_back("force_rules_apply");
        rules_apply_answer = platform::RulesApply::Yes;
    }

private:
    struct Listener {
        Subscription id;
        // True for reward-received, false for rewarded-loaded; raise() selects by it.
        bool reward;
        Handler handler;
    };
    Subscription subscribe(bool reward, Handler h) {
        // Both kinds draw from one counter that starts at 1 and never steps back, so an id is not
        // reused after unsubscribing. A first loaded handler logs "subscribe rewarded_loaded 1",
        // and a reward handler after it logs "subscribe reward_received 2".
        const Subscription id = next_++;
        calls.push_back(std::string("subscribe ") + (reward ? "reward_received " : "rewarded_loaded ") +
                        std::to_string(id));
        listeners_.push_back(Listener{id, reward, std::move(h)});
        return id;
    }
    void raise(bool reward) {
        // Handlers may subscribe or unsubscribe while they run, which would invalidate iterators
        // into `listeners_`. The ids are therefore collected first and each is looked up again. A
        // handler added during a raise waits for the next one.
        std::vector<Subscription> ids;
        for (const auto& l : listeners_)
            if (l.reward == reward) ids.push_back(l.id);
        for (Subscription id : ids) {
            auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const Listener& l) { return l.id == id; });
            // An earlier handler in this same raise has unsubscribed this one, so it must not run.
            if (it == listeners_.end()) continue;
            // A copy, because the handler may remove its own entry or make the vector reallocate
            // while it is still running.
            Handler h = it->handler;
            // An empty handler still holds an id and counts as a subscriber, but it is skipped
            // here.
            if (h) h();
        }
    }
    std::vector<Listener> listeners_;
    Subscription next_ = 1;
};

}  // namespace testing_support
