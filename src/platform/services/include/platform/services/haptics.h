// Vibration: the device's motors buzzing in the player's hand. Every call
// returns at once; the device runs the buzz on its own time.
//
// Implementations: NoHaptics (headless runs, and a device without motors),
// the window's (a desktop gamepad's rumble, or the page's navigator.vibrate;
// platform/window/game_window.h) and the tests' recording double.
#pragma once

#include <cstddef>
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

// A pattern's buzzes for motors that only take "buzz for this long" (a
// gamepad's rumble): told how long ago the pattern began, it says which buzz
// to start now. The caller asks as often as it can (each frame).
class HapticTimeline {
public:
    // Begins `on_off_ms` (cut as haptic_steps cuts it) at time 0.
    void start(const std::vector<int>& on_off_ms);
    // At `elapsed_ms` since the start: the ms of a buzz to start now (what is
    // left of the buzz whose time has come, each buzz once), or 0 when none
    // is due. A buzz whose whole time passed between two asks is skipped.
    int due(double elapsed_ms);
    // Every buzz has been started or skipped.
    bool done() const { return next_ >= steps_.size(); }

private:
    std::vector<int> steps_;
    std::size_t next_ = 0;  // the next buzz's index in steps_ (even)
    double next_at_ms_ = 0;  // when it begins
};

}  // namespace platform
