// Input of one frame. Every device and every automation reaches the game the
// same way: as events queued here, in the order they happened, and handled in
// one step of the frame, the input step (platform/runtime/input_phase.h), which
// runs after a pending scene load and before the scene's frame (scene.h).
// What the step leaves behind is the frame's input state below, which
// components read during the frame.
//
// Who queues what:
//   the window (desktop) or the page  keys, mouse buttons and motion, fingers,
//                                     a gamepad's buttons; the gamepad's stick
//                                     and d-pad as a level (pad_x, pad_y)
//   the drive protocol                "key", "jump", "tap", "pointer", "click"
//   tests                             the same events, through queue() or the drive
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// One thing that happened to the game's input, before the frame it belongs to.
struct InputEvent {
    enum class Kind {
        PointerDown,   // a mouse button or a finger went down at (x, y)
        PointerMove,   // it moved to (x, y)
        PointerUp,     // it was lifted at (x, y)
        PointersLost,  // the window lost the focus: every pointer and held key lets go
        KeyDown,       // a key of the keyboard went down (held until KeyUp)
        KeyUp,         // it was released
        KeyPress,      // a key went down for this frame only (the drive's "key", a gamepad's back)
        Jump,          // the jump input was pressed (a gamepad's A, the drive's "jump")
        PressHandler,  // press the first live, interactable button bound to `handler` (and `arg`)
    };
    Kind kind = Kind::PointerDown;
    // Pointers: an id per finger (the mouse is kMouse), the point in drawable
    // pixels (top-left origin, y down), and whether it is a finger.
    std::int64_t pointer = kMouse;
    float x = 0, y = 0;
    bool touch = false;
    // Keys: the key's name (below). PressHandler: "Class.op" and its integer.
    std::string name;
    std::optional<int> arg;
    // Non-zero: whoever queued the event wants to know what it pressed
    // (InputPhase::take_outcome). Zero for a device's events.
    std::uint64_t ticket = 0;

    static constexpr std::int64_t kMouse = -1;

    // An event of a kind that carries nothing else (PointersLost, Jump).
    static InputEvent of(Kind kind) {
        InputEvent e;
        e.kind = kind;
        return e;
    }
};

// Key names: single lowercase letters or digits, and "escape" (the back key),
// "space", "left", "right", "up", "down", "enter".
struct Input {
    // --- Queued for the next input step, in order; the step empties it.
    std::vector<InputEvent> events;
    void queue(InputEvent event) { events.push_back(std::move(event)); }
    // A gamepad's left stick and d-pad, summed, as the window last read them
    // (x right, y forward): a level, not an event.
    float pad_x = 0, pad_y = 0;

    // --- The frame's input state, filled by the input step.
    std::set<std::string> went_down;  // keys that went down during this frame
    std::set<std::string> held;       // keys held down
    float move_x = 0, move_y = 0;     // move input in [-1, 1], y forward
    bool jump = false;                // jump pressed this frame
    // A finger has touched the screen during this run (the mouse does not
    // count): the player plays with the on-screen stick and jump button.
    // Held state: set by the input step, never cleared.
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
