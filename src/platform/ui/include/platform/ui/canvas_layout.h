// Widget layout and hit-testing: where every live widget lands on a screen of
// a given size, the order in which they are drawn, and which button a tap or
// a key press reaches.
//
// Layout. A canvas tree starts at a live object carrying a Canvas that has no
// Canvas above it (a Canvas further down is laid out as a plain object). The
// canvas covers the screen's safe area (the screen less its unsafe insets:
// notches, rounded corners, system bars). The screen is portrait when it is
// taller than wide; the reference then turns with it (see widgets.h). One
// scale serves both axes:
//   scale = min(safe_short / reference_short, safe_long / reference_long)
// so a reference pixel is the same share of the shorter side in portrait and
// landscape (a button keeps its size in the hand when the phone turns), and
// the reference's long side still fits a squarer screen. The canvas rectangle
// is the whole safe area, in reference pixels safe_w / scale x safe_h / scale:
// at least the reference, wider on a longer screen. Every object below it is
// laid out inside its parent's rectangle from its Widget's placement for the
// screen's orientation (see widgets.h), each axis on its own:
//   anchors equal on the axis:  length = size * scale, placed with the pivot
//                               at the anchor point plus offset * scale;
//   anchors apart on the axis:  stretched between the anchor points, inset by
//                               offset (left / top) and size (right / bottom),
//                               times scale; never below zero length.
// Offsets are in reference pixels, y down like the screen. An object without a
// Widget takes its parent's rectangle unchanged (a plain grouping object) and
// is not listed itself, but its children are.
//
// Drawing order. Canvases by `order` (lower first), equal orders in creation
// order; within a canvas, parents before children and siblings in their order
// under the parent. Only live objects are listed: a hidden object hides its
// whole subtree. The canvas object itself is listed when it carries a Widget.
//
// Hit-testing. A tap at a screen point goes to the topmost (last drawn) listed
// widget under it that either has a Button or blocks: an object with an Image
// whose Widget alpha is above 0 blocks taps from reaching anything drawn
// below it. A blocker that sits on a button (its picture, a lock, a label's
// backdrop: any object below the button in the tree) is part of that button:
// the tap goes to the button. Text and Slider alone do not block. A button found this way reacts
// only if it is interactable (it is live by being listed); a non-interactable
// button still takes the tap, so nothing below it is pressed.
//
// Key buttons. For each key that went down this frame, the topmost listed,
// interactable button whose `key` names it is pressed (one button per key),
// if a tap on its centre would reach it: a button under a panel's backdrop
// does not hear the key. A key that pressed a button is taken out of the
// frame's keys, so that no component also acts on it.
//
// When. Taps and key buttons belong to the frame's input step
// (platform/runtime/input_phase.h), which lays the canvas out once and hands
// that layout to the hit test, the touch controls and press_key_buttons, after
// a pending scene load and before Scene::run_frame, so that handlers run before
// the frame's first-frame hooks and ticks (see scene.h).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/widgets.h"

namespace platform {

class Scene;
class SceneObject;
struct Input;

// Parts of the screen where nothing tappable may sit, in pixels from each edge.
struct ScreenInsets {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The screen the widgets are laid out on: its size in pixels and its unsafe
// insets (zero on a desktop window; a phone's notch and rounded corners, the
// browser's safe-area insets).
struct Screen {
    float w = 0, h = 0;
    ScreenInsets unsafe;
    bool portrait() const { return h > w; }
    Rect safe() const;
};

// Canvas pixels per CSS pixel of a page of css_w x css_h CSS pixels on a
// screen of the given device pixel ratio: the screen's ratio, capped at 2 and
// at 2.4 million canvas pixels so that a phone's dense screen does not cost
// the frame rate, and at least 0.25.
double page_canvas_ratio(double css_w, double css_h, double device_ratio);

// One laid-out widget, in drawing order.
struct WidgetBox {
    SceneObject* object = nullptr;
    Widget* widget = nullptr;  // never null in a layout list
    Canvas* canvas = nullptr;  // the canvas the widget is drawn under
    Rect rect;                 // screen pixels, top-left origin, y down
    float scale = 1;           // screen pixels per reference pixel (fonts, borders)
};

// The screen rectangle of a canvas: the safe area.
Rect canvas_rect(const Canvas& canvas, const Screen& screen);
// Screen pixels per reference pixel for this canvas.
float canvas_scale(const Canvas& canvas, const Screen& screen);

// The rectangle of a widget inside its parent's rectangle, at a scale, from
// its landscape placement or its portrait one.
Rect widget_rect(const Widget& widget, const Rect& parent, float scale, bool portrait = false);

// Every live widget with its screen rectangle, in drawing order.
std::vector<WidgetBox> layout_widgets(const Scene& scene, const Screen& screen);
inline std::vector<WidgetBox> layout_widgets(const Scene& scene, float screen_w, float screen_h) {
    return layout_widgets(scene, Screen{screen_w, screen_h, {}});
}

// The widget box that a tap at (x, y) lands on (topmost button or blocker),
// or nullptr when it lands on none. Points into `boxes`.
const WidgetBox* hit_box(const std::vector<WidgetBox>& boxes, float x, float y);

// The button a tap at (x, y) would press: the hit widget's Button if it is
// interactable, else nullptr. Does not press it.
Button* button_at(const Scene& scene, const Screen& screen, float x, float y);
inline Button* button_at(const Scene& scene, float screen_w, float screen_h, float x, float y) {
    return button_at(scene, Screen{screen_w, screen_h, {}}, x, y);
}

// Presses, for each key that went down in `input`, the topmost interactable
// button bound to that key, in the layout `boxes`. The buttons are chosen
// before any is pressed. Returns the pressed buttons. Screen size does not
// matter for keys: any layout of the scene gives the same order and cover.
std::vector<Button*> press_key_buttons(const std::vector<WidgetBox>& boxes, Input& input);
// The same on the scene laid out on a screen of its own.
std::vector<Button*> press_key_buttons(Scene& scene, Input& input);

}  // namespace platform
