#include "play/Runner_buzz.h"

#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/services/haptics.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/saved_key_names.h"

namespace play {

void Runner_buzz::describe(platform::Describer<Runner_buzz>& d) {
    d.field("Toggle_label", &Runner_buzz::Toggle_label);
    d.field("hit_ms", &Runner_buzz::hit_ms);
    d.field("win_pattern_ms", &Runner_buzz::win_pattern_ms);
    d.field("lose_ms", &Runner_buzz::lose_ms);
    d.op("Vibration_toggle_fun", &Runner_buzz::Vibration_toggle_fun);
}

bool Runner_buzz::enabled() const {
    const platform::SavedKeys* keys = services().keys;
    if (!keys) return true;
    const auto r = keys->record(saved::kVibrationSwitch.name);
    return !r || r->value != 0;
}

void Runner_buzz::Vibration_toggle_fun() {
    if (platform::SavedKeys* keys = services().keys) {
        platform::SavedRecord r;
        r.value = enabled() ? 0 : 1;
        keys->set_record(saved::kVibrationSwitch.name, r);
    }
    show_label();
    platform::Haptics* haptics = services().haptics;
    if (!haptics) return;
    // Off: a buzz still running stops too. On: one buzz to feel it.
    if (enabled()) {
        haptics->pulse(hit_ms);
    } else {
        haptics->pattern({});
    }
}

void Runner_buzz::show_label() {
    if (platform::SceneObject* o = Toggle_label.get())
        if (auto* t = o->get<platform::Text>()) t->text = enabled() ? "Vibration: on" : "Vibration: off";
}

void Runner_buzz::on_first_frame() { show_label(); }

void Runner_buzz::pulse(int ms) {
    platform::Haptics* haptics = services().haptics;
    if (haptics && enabled()) haptics->pulse(ms);
}

void Runner_buzz::knocked_over() { pulse(hit_ms); }

void Runner_buzz::race_won() {
    platform::Haptics* haptics = services().haptics;
    if (haptics && enabled()) haptics->pattern(win_pattern_ms);
}

void Runner_buzz::race_lost() { pulse(lose_ms); }

}  // namespace play
