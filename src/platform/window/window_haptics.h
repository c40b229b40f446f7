// The window's vibration (GameWindow::haptics()). Private.
//
// Desktop: the rumble of every open gamepad (none open: nothing). A gamepad
// takes one buzz of a given length at a time, so a pattern's buzzes are
// started as their time comes, at each poll (HapticTimeline); a new call
// replaces what is still running.
// Page: navigator.vibrate where the browser has it (the page hands the whole
// pattern over; browser_page.js), nothing otherwise.
#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <vector>

#include "platform/services/haptics.h"

namespace platform {

class WindowHaptics : public Haptics {
public:
    // `pads` is the window's list of open gamepads, read at each buzz.
    explicit WindowHaptics(const std::vector<SDL_GameController*>& pads) : pads_(pads) {}

    void pulse(int ms) override { pattern({ms}); }
    void pattern(const std::vector<int>& on_off_ms) override;
    // Starts the buzzes whose time has come; the window's poll calls it.
    void update();

private:
    using Clock = std::chrono::steady_clock;
    // Every open gamepad buzzes for `ms` (0: the motors stop).
    void rumble(int ms);

    const std::vector<SDL_GameController*>& pads_;
    HapticTimeline timeline_;
    Clock::time_point started_{};
};

}  // namespace platform
