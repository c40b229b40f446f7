// Pointers (mouse and touch alike) on the widgets: the on-screen stick, the
// jump button and taps on buttons.
//
// Convention for the scene author:
//   * A live widget object whose Image has the picture "joystick" is the
//     stick. A pointer that goes down inside it holds it until released: its
//     offset from the widget's centre, divided by half the widget's smaller
//     side, clamped to the unit circle, is the move input (screen right =
//     +move_x, screen up = +move_y, forward), with a dead zone of
//     `kStickDeadZone` rescaled so the input still reaches 1 at the rim.
//   * A live widget object whose Image has the picture "jump" is the jump
//     button: a pointer going down on it sets Input::jump for that frame.
//   * Everything else is a tap through canvas_layout's hit test: a button is
//     pressed when a pointer that went down on it is released over it (and
//     it is still interactable). Drags that leave the button cancel it.
// The stick and jump widgets are found in drawing order like any widget: one
// drawn on top of them (a panel with an image) takes the pointer instead.
// When the stick's widget stops being live (controls hidden) the stick lets go.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/refs.h"
#include "platform/ui/canvas_layout.h"
#include "platform/ui/widgets.h"

namespace platform {

class Scene;
struct Input;

constexpr float kStickDeadZone = 0.12f;

// Stick input for a pointer at (x, y) over a stick widget at `rect`.
void stick_input(const Rect& rect, float x, float y, float& move_x, float& move_y);

class TouchControls {
public:
    // Pointer ids: any number, one per finger (the mouse is one more pointer).
    // `boxes` is the canvas's layout (layout_widgets) the pointer is tested on.
    // Returns the box the pointer landed on (a control, a button or a
    // blocker), or null.
    const WidgetBox* pointer_down(const std::vector<WidgetBox>& boxes, std::int64_t id, float x, float y);
    void pointer_move(std::int64_t id, float x, float y);
    // Returns the button pressed by the lift, or null.
    Button* pointer_up(const std::vector<WidgetBox>& boxes, std::int64_t id, float x, float y);
    // Forgets every pointer (window lost focus).
    void cancel();

    // Once per frame, after the frame's pointer events: adds the stick's move
    // (clamped with what is there to the unit range) and the jump presses of
    // this frame to `input`. `boxes` may be empty when no stick is held.
    void apply(const std::vector<WidgetBox>& boxes, Input& input);

    // The same on a scene laid out for `screen` (for tests of one control).
    void pointer_down(Scene& scene, std::int64_t id, float x, float y, const Screen& screen) {
        pointer_down(layout_widgets(scene, screen), id, x, y);
    }
    void pointer_down(Scene& scene, std::int64_t id, float x, float y, float screen_w, float screen_h) {
        pointer_down(scene, id, x, y, Screen{screen_w, screen_h, {}});
    }
    void pointer_up(Scene& scene, std::int64_t id, float x, float y, const Screen& screen) {
        pointer_up(layout_widgets(scene, screen), id, x, y);
    }
    void pointer_up(Scene& scene, std::int64_t id, float x, float y, float screen_w, float screen_h) {
        pointer_up(scene, id, x, y, Screen{screen_w, screen_h, {}});
    }
    void apply(const Scene& scene, Input& input, const Screen& screen) {
        apply(stick_held() ? layout_widgets(scene, screen) : std::vector<WidgetBox>{}, input);
    }
    void apply(const Scene& scene, Input& input, float screen_w, float screen_h) {
        apply(scene, input, Screen{screen_w, screen_h, {}});
    }

    // Knob offset of a stick widget for drawing (-1..1, y down), 0 when not held.
    void knob(const SceneObject* stick, float& kx, float& ky) const;
    bool stick_held() const { return stick_pointer_ != kNone; }

private:
    static constexpr std::int64_t kNone = INT64_MIN;
    struct Press {
        std::int64_t id;
        ObjectRef button;
    };
    const WidgetBox* control_at(const std::vector<WidgetBox>& boxes, float x, float y, const char* picture) const;

    std::int64_t stick_pointer_ = kNone;
    ObjectRef stick_;
    float stick_x_ = 0, stick_y_ = 0;  // pointer position
    float knob_x_ = 0, knob_y_ = 0;    // last computed, y down
    bool jump_pending_ = false;
    std::vector<Press> presses_;
};

}  // namespace platform
