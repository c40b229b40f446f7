// The frame's input step: the one place where a tap, a key, a gamepad button
// or an automation command presses anything. Engine::frame runs it after a
// pending scene load and before the scene's frame (scene.h, step 1), so that
// handlers run before the frame's first-frame hooks and ticks.
//
// One step, in order:
//   1. The canvas is laid out once, for the screen the window last reported
//      (canvas_layout.h), and only when something needs it.
//   2. The queued events (input.h) are handled in the order they came:
//        pointer down   the ads drawn over the game first (ad_layer.h), then the
//                       on-screen stick and jump button, then a button's press
//                       starts (touch_controls.h)
//        pointer up     a press that started on a button and ends over it presses it
//        pointer move   the stick follows
//        keys           went_down / held; space also jumps
//        jump           Input::jump
//        press handler  the first live, interactable button bound to it is pressed
//      A finger (touch) marks the run as played by touch.
//   3. Keys that went down press the buttons bound to them (press_key_buttons),
//      unless the frame is held under an ad.
//   4. The move input: held arrow and WASD keys, the gamepad's level and the
//      on-screen stick, summed and clamped; left alone while no device moves
//      and none did in the last step, so that a scripted move holds.
// A handler that shows or hides widgets takes effect for the next frame's
// layout: all events of one step are hit-tested against the same layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ad_layer.h"
#include "platform/ui/canvas_layout.h"
#include "platform/ui/touch_controls.h"

namespace platform {

class Scene;
class LocalAdSdk;
struct Input;

// What an event with a ticket did.
struct InputOutcome {
    std::uint64_t ticket = 0;
    std::string pressed;  // the pressed button's object path; "" when nothing was pressed
    std::string landed;   // what the pointer went down on, in words: 'A/B' (a widget), a part of the ads, or ""
};

// The first live, interactable button bound to "Class.op" (and `arg` when
// given), in creation order; what a press by handler presses.
Button* bound_button(const Scene& scene, const std::string& handler, const std::optional<int>& arg);

class InputPhase {
public:
    // Runs the step for one frame: empties input.events and fills the frame's
    // input state. `ads` may be null (no local ad SDK). `hold_keys`: the frame
    // is held under an ad, so keys do not press buttons.
    void run(Scene& scene, Input& input, LocalAdSdk* ads, const Screen& screen, bool hold_keys = false);

    // What the event queued with `ticket` did, once a step has handled it.
    std::optional<InputOutcome> take_outcome(std::uint64_t ticket);
    // A ticket no other event of this run has.
    std::uint64_t new_ticket() { return ++last_ticket_; }

    // For drawing: the stick's knob and the ads' layout of the last step.
    const TouchControls& touch() const { return touch_; }
    AdLayer& ads() { return ads_; }

private:
    struct Step;
    void handle(Step& step, const struct InputEvent& event);
    void move_from_devices(Input& input);

    TouchControls touch_;
    AdLayer ads_;
    bool last_device_move_ = false;
    std::uint64_t last_ticket_ = 0;
    std::vector<InputOutcome> outcomes_;
};

}  // namespace platform
