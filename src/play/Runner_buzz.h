// The phone in the hand: the device buzzes when the player's runner is
// knocked over, plays a short celebration at a win, and one long buzz at a
// lost course (a racer first at the finish, or a fail zone).
//
// Sits on the game manager's object; the game manager tells it of each hit
// and result. The buzzes go to the device's vibration (the engine's haptics
// service: a gamepad's rumble on the desktop, the browser's vibration in a
// page, nothing headless).
//
// The switch (settings) is the record "Vibration" (1 on, 0 off; on when never
// written); `Toggle_label` shows its state. Switched off, nothing buzzes.
#pragma once

#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace play {

class Runner_buzz : public platform::Component {
public:
    platform::ObjectRef Toggle_label;  // Text that shows "Vibration: on" / "Vibration: off"
    int hit_ms = 60;                   // ms: the buzz of a knock-over (and of switching on)
    // ms of buzz, pause, buzz...: three quick taps and a long swell at a win.
    std::vector<int> win_pattern_ms{70, 60, 70, 60, 70, 120, 260};
    int lose_ms = 400;                 // ms: the one long buzz of a lost course

    bool enabled() const;
    // The settings button: switches vibration on or off and saves it; switched
    // on, it gives one short buzz so that the player feels it, switched off, it
    // stops a buzz still running.
    void Vibration_toggle_fun();

    // Told by the game manager.
    void knocked_over();
    void race_won();
    void race_lost();

    void on_first_frame() override;

    static void describe(platform::Describer<Runner_buzz>& d);

private:
    void show_label();
    void pulse(int ms);
};

}  // namespace play
