// Input of one frame, filled by the host (window events, the drive protocol or
// a test) before the frame runs.
#pragma once

#include <set>
#include <string>

namespace platform {

// Key names: single lowercase letters or digits, and "escape" (the back key),
// "space", "left", "right", "up", "down", "enter".
struct Input {
    std::set<std::string> went_down;  // keys that went down during this frame
    std::set<std::string> held;       // keys held down
    float move_x = 0, move_y = 0;     // move input in [-1, 1], y forward
    bool jump = false;                // jump pressed this frame
    // A finger has touched the screen during this run (the mouse does not
    // count): the player plays with the on-screen stick and jump button.
    // Held state: set by the host, never cleared.
    bool touch_screen = false;

    bool key_went_down(const std::string& key) const { return went_down.count(key) != 0; }
    bool back_went_down() const { return key_went_down("escape"); }
    // Ends a frame: one-frame events are cleared, held state stays.
    void end_frame() {
        went_down.clear();
        jump = false;
    }
};

}  // namespace platform
