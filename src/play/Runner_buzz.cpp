/*
 * Passes race events on to the haptics service, gated by the saved vibration switch. The switch is
 * asked of the saved keys again at each use, so a change takes effect at the next event. Without a
 * haptics service the buzz is dropped and nothing else changes.
 */
#include "play/Runner_buzz.h"

#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/services/haptics.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/saved_key_names.h"
#include "play/saved_switch.h"

namespace play {

void Runner_buzz::describe(platform::Describer<Runner_buzz>& d) {
    d.field("Toggle_label", &Runner_buzz::Toggle_label);
    d.field("hit_ms", &Runner_buzz::hit_ms);
    d.field("win_pattern_ms", &Runner_buzz::win_pattern_ms);
    d.field("lose_ms", &Runner_buzz::lose_ms);
    d.op("Vibration_toggle_fun", &Runner_buzz::Vibration_toggle_fun);
}

bool Runner_buzz::enabled() const { return saved_switch_on(services().keys, saved::kVibrationSwitch); }

void Runner_buzz::Vibration_toggle_fun() {
    // The flip comes first because show_label() and enabled() below read the switch back from the
    // saved keys.
    flip_saved_switch(services().keys, saved::kVibrationSwitch);
    show_label();
    platform::Haptics* haptics = services().haptics;
    // The switch and its label have been dealt with by now, so neither depends on the device
    // having haptics.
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
