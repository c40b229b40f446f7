// Widgets: scene objects under a Canvas, laid out by anchors relative to the
// screen. Every widget object carries a Widget (its rectangle) and at most one
// of Button, Image, Slider, Text. Widgets are drawn, and taps hit-tested, in
// drawing order: parents before children, siblings in order, so the last
// drawn widget under a tap gets it.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

// The root of a widget tree. Positions and sizes below it are in reference
// pixels. `reference_width` x `reference_height` is the landscape reference;
// on a portrait screen (taller than wide) the reference turns with it
// (height x width). The canvas covers the screen's safe area, and one
// reference pixel is the same share of the screen's shorter side in both
// orientations, so buttons keep their size in the hand when the phone turns
// (canvas_layout.h has the rule).
class Canvas : public Component {
public:
    float reference_width = 1920;   // landscape reference, the longer side
    float reference_height = 1080;  // landscape reference, the shorter side
    int order = 0;  // canvases draw in order, higher on top
    static void describe(Describer<Canvas>& d) {
        d.field("reference_width", &Canvas::reference_width);
        d.field("reference_height", &Canvas::reference_height);
        d.field("order", &Canvas::order);
    }
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // top-left origin, y down, screen pixels
    bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// The widget's rectangle: an anchor box inside the parent's rectangle
// (fractions, 0,0 top-left to 1,1 bottom-right), plus an offset and a size in
// reference pixels. With anchor_min == anchor_max the widget has `size`,
// placed with its `pivot` at the anchor plus `offset`; otherwise it stretches
// between the anchors, inset by `offset` (left, top) and `size` (right, bottom).
//
// A widget may carry a second placement for portrait screens beside the
// landscape one: each `portrait_*` field that the scene sets replaces its
// landscape namesake while the screen is taller than wide; a field left
// unset (its default) keeps the landscape value. So a button that only moves
// sets `portrait_offset`, one that also turns sets its anchors too.
struct Placement {
    Vec3 anchor_min, anchor_max, pivot, offset, size;
};

class Widget : public Component {
public:
    static constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
    static constexpr Vec3 kUnsetVec{kUnset, kUnset, kUnset};

    Vec3 anchor_min{0.5f, 0.5f, 0};
    Vec3 anchor_max{0.5f, 0.5f, 0};
    Vec3 pivot{0.5f, 0.5f, 0};
    Vec3 offset{};
    Vec3 size{100, 100, 0};
    Vec3 portrait_anchor_min = kUnsetVec;
    Vec3 portrait_anchor_max = kUnsetVec;
    Vec3 portrait_pivot = kUnsetVec;
    Vec3 portrait_offset = kUnsetVec;
    Vec3 portrait_size = kUnsetVec;
    Vec3 color{1, 1, 1};
    float alpha = 1.0f;

    static bool is_set(const Vec3& v) { return !std::isnan(v.x); }
    // The placement in force on a screen of that orientation.
    Placement placement(bool portrait) const;
    bool has_portrait_placement() const;

    // Scene files: anchors within 0..1 with min <= max on each axis, pivots
    // within 0..1, a fixed length never negative; for both placements.
    static void validate(const Widget& w, Validation& v);

    static void describe(Describer<Widget>& d) {
        d.field("anchor_min", &Widget::anchor_min);
        d.field("anchor_max", &Widget::anchor_max);
        d.field("pivot", &Widget::pivot);
        d.field("offset", &Widget::offset);
        d.field("size", &Widget::size);
        d.field("portrait_anchor_min", &Widget::portrait_anchor_min);
        d.field("portrait_anchor_max", &Widget::portrait_anchor_max);
        d.field("portrait_pivot", &Widget::portrait_pivot);
        d.field("portrait_offset", &Widget::portrait_offset);
        d.field("portrait_size", &Widget::portrait_size);
        d.field("color", &Widget::color);
        d.field("alpha", &Widget::alpha);
    }
};

// A picture by name ("lock", "quality_low", "sound_on", ...; see the picture
// painter), or a plain coloured rectangle when empty.
class Image : public Component {
public:
    std::string picture;
    static void describe(Describer<Image>& d) { d.field("picture", &Image::picture); }
};

class Text : public Component {
public:
    std::string text;
    float font_size = 40;  // reference pixels
    int align = 1;         // 0 left, 1 centre, 2 right
    static void describe(Describer<Text>& d) {
        d.field("text", &Text::text);
        d.field("font_size", &Text::font_size);
        d.field("align", &Text::align);
    }
};

class Slider : public Component {
public:
    float value = 0;  // shown clamped to [min_value, max_value]
    float min_value = 0;
    float max_value = 1;
    static void describe(Describer<Slider>& d) {
        d.field("value", &Slider::value);
        d.field("min_value", &Slider::min_value);
        d.field("max_value", &Slider::max_value);
    }
};

// A button: its image is the Image on the same object. A press runs each
// click binding in order: binding i calls handler i ("Class.op", the first
// component of that class on target i, with arg i for operations that take an
// integer) or, with handler "SetActive", sets target i's active flag to arg i != 0.
class Button : public Component {
public:
    bool interactable = true;
    std::vector<ObjectRef> click_targets;
    std::vector<std::string> click_handlers;
    std::vector<int> click_args;
    // Also press when this key goes down ("escape" for a back button); empty: none.
    std::string key;

    // Presses the button as a tap would. Returns false (and does nothing) when
    // it is not interactable or not live.
    bool press();
    // Whether a binding calls `handler` ("Class.op") with `arg` (any arg when nullptr).
    bool binds(const std::string& handler, const int* arg) const;

    // Scene files: every binding has a target that carries the bound class,
    // and names an operation that class has (or SetActive).
    static void validate(const Button& b, Validation& v);

    static void describe(Describer<Button>& d) {
        d.field("interactable", &Button::interactable);
        d.field("click_targets", &Button::click_targets).indexed_with("click");
        d.field("click_handlers", &Button::click_handlers).indexed_with("click");
        d.field("click_args", &Button::click_args).indexed_with("click");
        d.field("key", &Button::key);
    }
};

}  // namespace platform
