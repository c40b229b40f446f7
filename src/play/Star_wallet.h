// The wallet of stars: the player's currency, earned by play and by the
// rewarded ad, spent on outfits, and kept between runs.
//
// Sits on the game manager's object (live all the run); others find it by
// scene lookup. The count is the record "Stars" (value = the count, no
// samples), read afresh at each use. A stored value that is not a whole
// number from 0 to kCap, or that carries samples, is damage (a hand edit,
// another program, another version): it is reported once in the log with the
// record's name and value and read as 0; the next earn or spend writes a
// good count over it. No count ever goes past kCap. A count the store
// refuses to write is kept for this run, as the keys are.
//
// Each reward of the rewarded ad adds kStarsPerReward: the wallet listens to
// the ad SDK's reward notification itself, beside the offer's own counter
// (OfferWall::counter, the run's total), which it never touches.
//
// Shown: every label of `Balance_texts` reads "Stars <n>". When stars arrive
// the shown number counts up to the new balance over `count_up_s` of scaled
// time and the `Star_icons` swell and settle once over the same time; the
// count-up waits while none of the labels is shown (stars of a race arrive
// before its result panel shows). A spend is shown at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/core/routine.h"
#include "platform/services/ad_sdk.h"

namespace platform {
class DriveArgs;
class DriveAnswer;
class Scene;
struct SavedRecord;
}  // namespace platform

namespace play {

class Star_wallet : public platform::Component {
public:
    // The most stars a wallet holds; a stored count beyond it is damage.
    static constexpr int kCap = 999'999;
    // Stars for each reward of the rewarded ad.
    static constexpr int kStarsPerReward = 5;

    std::vector<platform::ObjectRef> Balance_texts;  // "Stars 35" (a Text, or a backdrop with one)
    std::vector<platform::ObjectRef> Star_icons;     // star pictures beside them, pulsed when stars arrive
    float count_up_s = 0.6f;                         // scaled seconds of the count-up and the pulse

    // The stars the player has (0 to kCap).
    int balance() const;
    // Adds `stars` (more than 0; none past kCap), saves, and animates the
    // counter. `why` names the reason in the log ("finish", "reward").
    void earn(int stars, std::string_view why);
    // Takes `stars` when the balance holds them: saves and answers true.
    // Short (or a negative price): false, and nothing changes.
    bool spend(int stars);

    // The number the labels show now (counts up to balance() after an earn).
    int shown() const { return shown_; }
    bool counting() const { return counting_; }

    // A stored record read as a count of stars: the count, or nothing when
    // the record is not a whole number from 0 to kCap without samples.
    static std::optional<int> count_of(const platform::SavedRecord& record);
    // "Stars 35".
    static std::string label(int stars);

    // The drive command "wallet": answers "balance" and "shown"; with
    // "earn": N it first earns N stars ("drive"), for tests.
    static void drive_command(platform::Scene& scene, const platform::DriveArgs& args, platform::DriveAnswer& answer);

    void on_created() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_first_frame() override;

    static void describe(platform::Describer<Star_wallet>& d);

private:
    void save(int count);
    void show(int stars);
    void pulse(float amount);
    bool label_shown() const;
    platform::Routine Count_up(int from, int to);

    int shown_ = 0;
    bool counting_ = false;
    std::vector<float> icon_sizes_;  // the icons' own sizes (x, y per icon), taken at the first frame
    mutable std::optional<std::string> reported_;  // the damaged value last reported
    std::optional<int> unsaved_;  // the count of this run when the store did not take it
    platform::AdSdk* subscribed_sdk_ = nullptr;
    platform::AdSdk::Subscription reward_sub_ = 0;
};

}  // namespace play
