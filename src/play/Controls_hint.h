// How to run and jump, shown once: on the first race of a fresh install, in
// the words of the device in use (the on-screen stick and jump button once a
// finger has touched the screen, the keys otherwise). It goes at the first
// move (stick or keys), after `shown_s` seconds of the race, when that race
// ends (its object stops being live after it was shown) or when the player
// taps it, and the saved key "Controls_hint_seen" = 1 keeps it away from
// then on. The scene places it beside the stick, clear of the track ahead.
//
// It sits on the hint's own object under the touch controls, so that it
// shows only while a race is on. Each frame it is live it shows the one of
// `Touch_hint` and `Keys_hint` that fits the device in use.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace play {

class Controls_hint : public platform::Component {
public:
    platform::ObjectRef Touch_hint;  // the words for a touch screen
    platform::ObjectRef Keys_hint;   // the words for a keyboard
    float shown_s = 4.0f;            // scaled seconds it stays at most

    // The player tapped the hint: it goes for good.
    void Dismiss();

    void on_frame(float delta) override;
    void on_deactivated() override;

    static void describe(platform::Describer<Controls_hint>& d);

private:
    void remember_seen();
    bool shown_ = false;  // drawn in this showing
    float up_s_ = 0;      // scaled seconds shown so far
};

}  // namespace play
