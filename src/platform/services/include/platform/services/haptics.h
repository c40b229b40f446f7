// Vibration: the device's motors buzzing in the player's hand. Every call
// returns at once; the device runs the buzz on its own time.
//
// Implementations: NoHaptics (headless runs, and a device without motors),
// the window's (a desktop gamepad's rumble, or the page's navigator.vibrate;
// platform/window/game_window.h) and the tests' recording double.
#pragma once

#include <vector>

namespace platform {

class Haptics {
public:
    // The longest buzz or pause a call keeps, in milliseconds; longer ones
    // are cut to it (a page's browser refuses much longer patterns).
    static constexpr int kMaxStepMs = 5000;
    // The most steps a pattern keeps; the rest is dropped.
    static constexpr int kMaxSteps = 32;

    virtual ~Haptics() = default;
    // One buzz of `ms` milliseconds (nothing for 0 or less), replacing a
    // buzz or pattern still running.
    virtual void pulse(int ms) = 0;
    // Buzzes and pauses in turn, in milliseconds, starting with a buzz
    // ({on, off, on, ...}), replacing a buzz or pattern still running. An
    // empty pattern stops the motors.
    virtual void pattern(const std::vector<int>& on_off_ms) = 0;
};

// Motors that are not there: every call does nothing.
class NoHaptics : public Haptics {
public:
    void pulse(int) override {}
    void pattern(const std::vector<int>&) override {}
};

// A pattern as a device may take it: each step clamped to 0..kMaxStepMs, at
// most kMaxSteps steps, trailing pauses dropped.
std::vector<int> haptic_steps(const std::vector<int>& on_off_ms);

}  // namespace platform
