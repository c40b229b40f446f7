#include "platform/ui/canvas_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace platform {

namespace {

bool has_canvas_above(const SceneObject& o) {
    for (const SceneObject* p = o.parent(); p; p = p->parent()) {
        if (p->get<Canvas>()) return true;
    }
    return false;
}

// One axis of a widget: start and length inside [p0, p0 + plen).
void layout_axis(float p0, float plen, float amin, float amax, float pivot, float offset, float size,
                 float scale, float& start, float& length) {
    const float a0 = p0 + amin * plen;
    const float a1 = p0 + amax * plen;
    if (amin == amax) {
        length = size * scale;
        start = a0 + offset * scale - pivot * length;
    } else {
        start = a0 + offset * scale;
        length = std::max(0.0f, (a1 - size * scale) - start);
    }
}

void walk(SceneObject& o, const Rect& parent, Canvas* canvas, float scale, bool portrait, std::vector<WidgetBox>& out) {
    if (!o.live()) return;
    Rect rect = parent;
    if (Widget* w = o.get<Widget>()) {
        rect = widget_rect(*w, parent, scale, portrait);
        out.push_back(WidgetBox{&o, w, canvas, rect, scale});
    }
    for (SceneObject* child : o.children()) walk(*child, rect, canvas, scale, portrait, out);
}

bool blocks(const WidgetBox& b) {
    if (b.object->get<Button>()) return true;
    return b.object->get<Image>() && b.widget->alpha > 0.0f;
}

}  // namespace

Rect Screen::safe() const {
    const float x = std::clamp(unsafe.left, 0.0f, w), y = std::clamp(unsafe.top, 0.0f, h);
    const float r = std::clamp(unsafe.right, 0.0f, w - x), b = std::clamp(unsafe.bottom, 0.0f, h - y);
    return Rect{x, y, w - x - r, h - y - b};
}

float canvas_scale(const Canvas& canvas, const Screen& screen) {
    if (canvas.reference_width <= 0 || canvas.reference_height <= 0) return 1.0f;
    const Rect safe = screen.safe();
    if (safe.w <= 0 || safe.h <= 0) return 1.0f;
    const float ref_short = std::min(canvas.reference_width, canvas.reference_height);
    const float ref_long = std::max(canvas.reference_width, canvas.reference_height);
    return std::min(std::min(safe.w, safe.h) / ref_short, std::max(safe.w, safe.h) / ref_long);
}

Rect canvas_rect(const Canvas&, const Screen& screen) { return screen.safe(); }

Rect widget_rect(const Widget& w, const Rect& parent, float scale, bool portrait) {
    const Placement p = w.placement(portrait);
    Rect r;
    layout_axis(parent.x, parent.w, p.anchor_min.x, p.anchor_max.x, p.pivot.x, p.offset.x, p.size.x, scale, r.x, r.w);
    layout_axis(parent.y, parent.h, p.anchor_min.y, p.anchor_max.y, p.pivot.y, p.offset.y, p.size.y, scale, r.y, r.h);
    return r;
}

std::vector<WidgetBox> layout_widgets(const Scene& scene, const Screen& screen) {
    // Canvas roots in creation order, then stably by order.
    std::vector<std::pair<SceneObject*, Canvas*>> roots;
    for (const auto& o : scene.objects()) {
        if (!o->live()) continue;
        Canvas* c = o->get<Canvas>();
        if (c && !has_canvas_above(*o)) roots.emplace_back(o.get(), c);
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const auto& a, const auto& b) { return a.second->order < b.second->order; });

    const bool portrait = screen.portrait();
    std::vector<WidgetBox> out;
    for (auto& [obj, canvas] : roots) {
        const Rect root = canvas_rect(*canvas, screen);
        const float s = canvas_scale(*canvas, screen);
        // The canvas object is the root rectangle itself, with or without a Widget.
        if (Widget* w = obj->get<Widget>()) out.push_back(WidgetBox{obj, w, canvas, root, s});
        for (SceneObject* child : obj->children()) walk(*child, root, canvas, s, portrait, out);
    }
    return out;
}

namespace {

// The listed box of the nearest button that `box`'s object sits on (itself
// included), or null when it sits on none.
const WidgetBox* button_under(const std::vector<WidgetBox>& boxes, const WidgetBox& box) {
    for (const SceneObject* o = box.object; o; o = o->parent()) {
        if (!o->get<Button>()) continue;
        for (const WidgetBox& b : boxes)
            if (b.object == o) return &b;
        return nullptr;
    }
    return nullptr;
}

}  // namespace

const WidgetBox* hit_box(const std::vector<WidgetBox>& boxes, float x, float y) {
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (!it->rect.contains(x, y) || !blocks(*it)) continue;
        // A picture or label on a button is part of it: the tap is the button's.
        if (const WidgetBox* b = button_under(boxes, *it)) return b;
        return &*it;
    }
    return nullptr;
}

Button* button_at(const Scene& scene, const Screen& screen, float x, float y) {
    const auto boxes = layout_widgets(scene, screen);
    const WidgetBox* hit = hit_box(boxes, x, y);
    if (!hit) return nullptr;
    Button* b = hit->object->get<Button>();
    return b && b->interactable && b->live() ? b : nullptr;
}

namespace {

// A key reaches a button only where a tap on the button would: nothing that
// blocks taps (a panel's backdrop, another button) lies over its centre.
bool reachable(const std::vector<WidgetBox>& boxes, const WidgetBox& box) {
    const WidgetBox* hit = hit_box(boxes, box.rect.x + box.rect.w * 0.5f, box.rect.y + box.rect.h * 0.5f);
    if (!hit) return true;  // nothing there to cover it (a button without size)
    for (const SceneObject* o = hit->object; o; o = o->parent())
        if (o == box.object) return true;  // the button itself or something on it
    return false;
}

}  // namespace

std::vector<Button*> press_key_buttons(Scene& scene, Input& input) {
    if (input.went_down.empty()) return {};
    // Any screen size gives the same order and liveness, and the same cover.
    return press_key_buttons(layout_widgets(scene, 1920, 1080), input);
}

std::vector<Button*> press_key_buttons(const std::vector<WidgetBox>& boxes, Input& input) {
    std::vector<Button*> chosen;
    std::vector<std::string> used;
    if (input.went_down.empty()) return chosen;
    for (const std::string& key : input.went_down) {
        for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
            Button* b = it->object->get<Button>();
            if (b && b->interactable && b->key == key && reachable(boxes, *it)) {
                if (std::find(chosen.begin(), chosen.end(), b) == chosen.end()) chosen.push_back(b);
                used.push_back(key);
                break;
            }
        }
    }
    // A key that reached a button is used up: nothing else in this frame sees
    // it (the main menu's quit panel does not open on the back key that just
    // pressed a result panel's home button).
    for (const std::string& key : used) input.went_down.erase(key);
    // Handlers may hide or disable later buttons; press() checks again and
    // skips those. Components are held by the scene until the frame ends.
    std::vector<Button*> pressed;
    for (Button* b : chosen) {
        if (b->press()) pressed.push_back(b);
    }
    return pressed;
}

double page_canvas_ratio(double css_w, double css_h, double device_ratio) {
    constexpr double kMaxPixelRatio = 2.0;
    constexpr double kMaxPixels = 2.4e6;
    const double ratio = std::min({device_ratio, kMaxPixelRatio, std::sqrt(kMaxPixels / (css_w * css_h))});
    return std::max(ratio, 0.25);
}

}  // namespace platform
