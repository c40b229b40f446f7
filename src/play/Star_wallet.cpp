/*
 * Moves a star count between the saved record, the game and the labels. balance() is where earn()
 * and spend() start, and save() is the way back, with unsaved_ standing in when the store does not
 * take the write. shown_ is a separate number that may trail the balance while Count_up() runs.
 * Because that routine shares shown_, counting_ and the icon sizes with the rest, earn() and
 * spend() stop a running one before they change the display.
 */
#include "play/Star_wallet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/core/drive_command.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/saved_key_names.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;

namespace {

constexpr float kPulseGrowth = 0.3f;  // the icons' size at the top of the pulse, over their own

std::string number_text(double v) {
    // 17 significant digits tell any two doubles apart, so two different damaged values do not
    // look alike in the check against reported_.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

void Star_wallet::describe(platform::Describer<Star_wallet>& d) {
    d.field("Balance_texts", &Star_wallet::Balance_texts);
    d.field("Star_icons", &Star_wallet::Star_icons);
    d.field("count_up_s", &Star_wallet::count_up_s);
}

std::optional<int> Star_wallet::count_of(const platform::SavedRecord& record) {
    const double v = record.value;
    // The range and whole-number checks come before the cast, so the value is known to fit an int;
    // 12.5, -1 and NaN all give nothing.
    if (!record.samples.empty() || !std::isfinite(v) || v < 0 || v > kCap || v != std::floor(v)) return std::nullopt;
    return static_cast<int>(v);
}

std::string Star_wallet::label(int stars) { return "Stars " + std::to_string(stars); }

int Star_wallet::balance() const {
    // A count the store did not take wins over the record, which may still hold an older number.
    if (unsaved_) return *unsaved_;
    const platform::SavedKeys* keys = services().keys;
    const auto r = keys ? keys->record(saved::kStars.name) : std::nullopt;
    if (!r) return 0;
    if (const auto count = count_of(*r)) return *count;
    std::string value = number_text(r->value);
    if (!r->samples.empty()) value += " with " + std::to_string(r->samples.size()) + " samples";
    // balance() is called often, so the fault is logged only when the damaged value differs from
    // the one last reported.
    if (reported_ != value) {
        reported_ = value;
        report_wiring_fault(*this, "the saved record \"" + saved::kStars.name + "\" holds " + value +
                                       ", not a count of stars from 0 to " + std::to_string(kCap) + "; read as 0");
    }
    return 0;
}

void Star_wallet::save(int count) {
    platform::SavedRecord r;
    r.value = count;
    platform::SavedKeys* keys = services().keys;
    // The record is read back and compared, so a write that reports success but stores something
    // else also counts as not kept.
    const bool kept = keys && keys->set_record(saved::kStars.name, r) && keys->record(saved::kStars.name) == r;
    // A store that refuses the write may keep nothing: the count lives on for this run.
    if (kept) {
        unsaved_.reset();
    } else {
        unsaved_ = count;
    }
}

void Star_wallet::earn(int stars, std::string_view why) {
    if (stars <= 0) return;
    const int before = balance();
    // The room left is compared before adding, so the sum cannot overflow: with 999,998 held,
    // earning 5 adds 1.
    const int after = before + std::min(stars, kCap - before);
    save(after);
    debug_log(*this, "Stars +" + std::to_string(after - before) + " (" + std::string(why) + "): " + std::to_string(after));
    // At the cap nothing was added, so there is nothing to animate.
    if (after == before) return;
    stop_routine("Count_up");
    // Starts from the number on the labels, so stars earned during a count-up carry on from there
    // and do not jump.
    start_routine(Count_up(std::min(shown_, after), after), "Count_up");
}

bool Star_wallet::spend(int stars) {
    if (stars < 0) return false;
    const int before = balance();
    if (before < stars) return false;
    save(before - stars);
    stop_routine("Count_up");
    // A stopped routine does not reach its own last lines, so the flag and the icon sizes are put
    // back here.
    counting_ = false;
    pulse(0);
    show(before - stars);
    return true;
}

void Star_wallet::show(int stars) {
    shown_ = stars;
    for (const auto& t : Balance_texts) set_label(t, label(stars));
}

void Star_wallet::pulse(float amount) {
    // Each icon owns two entries of icon_sizes_, which is empty until the first frame; a pulse
    // before then changes nothing.
    for (std::size_t i = 0; i < Star_icons.size() && 2 * i + 1 < icon_sizes_.size(); ++i) {
        SceneObject* o = Star_icons[i].get();
        auto* w = o ? o->get<platform::Widget>() : nullptr;
        if (!w) continue;
        // Scaled from the kept size, not the current one, so repeated pulses do not add up and an
        // amount of 0 restores the icon.
        w->size.x = icon_sizes_[2 * i] * (1 + amount);
        w->size.y = icon_sizes_[2 * i + 1] * (1 + amount);
    }
}

bool Star_wallet::label_shown() const {
    for (const auto& t : Balance_texts)
        if (const SceneObject* o = t.get(); o && o->live()) return true;
    return false;
}

platform::Routine Star_wallet::Count_up(int from, int to) {
    counting_ = true;
    float start = scene().clock().time;
    for (;;) {
        // Stars that arrive behind a hidden panel (the win flow's delay) are counted when it shows.
        if (!label_shown()) {
            start = scene().clock().time;
            show(from);
            co_await platform::wait_seconds(0);
            continue;
        }
        const float u = count_up_s > 0 ? std::clamp((scene().clock().time - start) / count_up_s, 0.0f, 1.0f) : 1.0f;
        if (u >= 1) break;
        // Fast at first, slow at the end: halfway through the time u is 0.5 and eased 0.75, so a
        // count from 30 to 35 shows 34.
        const float eased = 1 - (1 - u) * (1 - u);
        show(from + static_cast<int>(std::lround((to - from) * eased)));
        // The sine is 0 at both ends and 1 in the middle, so the icons peak at 1.3 times their
        // size halfway through.
        pulse(kPulseGrowth * std::sin(3.14159265f * u));
        co_await platform::wait_seconds(0);
    }
    pulse(0);
    show(to);
    counting_ = false;
}

// Set before any earn(), so that the first count-up starts from the saved balance and not from 0.
void Star_wallet::on_created() { shown_ = balance(); }

void Star_wallet::on_activated() {
    platform::AdSdk* sdk = services().ads;
    // A second activation without a deactivation between must not subscribe twice, or each reward
    // would be paid twice.
    if (!sdk || subscribed_sdk_) return;
    // Held weakly: a reward that arrives after the wallet has gone does nothing.
    std::weak_ptr<platform::Component> self = weak_from_this();
    subscribed_sdk_ = sdk;
    reward_sub_ = sdk->on_reward_received([self] {
        if (auto c = self.lock()) static_cast<Star_wallet&>(*c).earn(kStarsPerReward, "reward");
    });
}

void Star_wallet::on_deactivated() {
    if (!subscribed_sdk_) return;
    subscribed_sdk_->unsubscribe(reward_sub_);
    subscribed_sdk_ = nullptr;
    reward_sub_ = 0;
    // The count-up stopped with the object's routines: the labels show where it was going.
    if (counting_) {
        counting_ = false;
        pulse(0);
        show(balance());
    }
}

void Star_wallet::on_first_frame() {
    icon_sizes_.clear();
    for (const auto& ref : Star_icons) {
        SceneObject* o = ref.get();
        const auto* w = o ? o->get<platform::Widget>() : nullptr;
        icon_sizes_.push_back(w ? w->size.x : 0);
        icon_sizes_.push_back(w ? w->size.y : 0);
    }
    // A count-up already under way keeps the labels; showing the balance here would give away its
    // end.
    if (!counting_) show(balance());
}

void Star_wallet::drive_command(platform::Scene& scene, const platform::DriveArgs& args, platform::DriveAnswer& answer) {
    Star_wallet* wallet = scene.find<Star_wallet>();
    if (!wallet) return answer.fail("the scene has no Star_wallet");
    if (args.has("earn")) {
        const auto n = args.integer("earn");
        // The upper limit also makes the narrowing cast to int below lossless.
        if (!n || *n <= 0 || *n > kCap) return answer.fail("'earn' must be a whole number from 1 to " + std::to_string(kCap));
        wallet->earn(static_cast<int>(*n), "drive");
    }
    answer.set("balance", wallet->balance()).set("shown", wallet->shown()).set("counting", wallet->counting());
}

}  // namespace play
