/*
 * Resolves which placement a widget uses, checks scene data for widgets and buttons, and runs a
 * button's click bindings. Both checks report errors into a Validation and change nothing.
 * Button::press() does not rely on them: it looks up targets, classes and operations again by
 * itself, logs a binding that cannot run when a log is available, and carries on with the next
 * one.
 */
#include "platform/ui/widgets.h"

#include "platform/services/debug_log.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"

namespace platform {

// Fields are replaced as whole vectors, and is_set() looks at x alone. With only portrait_offset
// set to (10, 20, 0), the portrait result takes that offset and keeps the landscape anchors, pivot
// and size.
Placement Widget::placement(bool portrait) const {
    if (!portrait) return {anchor_min, anchor_max, pivot, offset, size};
    auto pick = [](const Vec3& p, const Vec3& l) { return is_set(p) ? p : l; };
    return {pick(portrait_anchor_min, anchor_min), pick(portrait_anchor_max, anchor_max), pick(portrait_pivot, pivot),
            pick(portrait_offset, offset), pick(portrait_size, size)};
}

bool Widget::has_portrait_placement() const {
    return is_set(portrait_anchor_min) || is_set(portrait_anchor_max) || is_set(portrait_pivot) ||
           is_set(portrait_offset) || is_set(portrait_size);
}

namespace {

void check_placement(const Placement& p, const char* prefix, Validation& v) {
    const std::string pre = prefix;
    // A NaN fails both comparisons, so a vector with x set but y left NaN is reported as out of
    // range.
    auto in_unit = [](float a) { return a >= 0.0f && a <= 1.0f; };
    const float amin[2] = {p.anchor_min.x, p.anchor_min.y}, amax[2] = {p.anchor_max.x, p.anchor_max.y};
    const float piv[2] = {p.pivot.x, p.pivot.y}, size[2] = {p.size.x, p.size.y};
    const char* axis[2] = {"x", "y"};
    for (int i = 0; i < 2; ++i) {
        const std::string ax = axis[i];
        if (!in_unit(amin[i]) || !in_unit(amax[i])) {
            v.error("field '" + pre + "anchor_min' / '" + pre + "anchor_max': anchor " + ax +
                    " outside 0..1 (anchors are fractions of the parent)");
        } else if (amin[i] > amax[i]) {
            v.error("field '" + pre + "anchor_min': " + ax + " is past '" + pre + "anchor_max'");
        }
        if (!in_unit(piv[i])) v.error("field '" + pre + "pivot': " + ax + " outside 0..1");
        // Only a fixed length must not be negative. Between separate anchors, size is an inset,
        // and -20 moves the far edge 20 reference pixels beyond its anchor.
        if (amin[i] == amax[i] && size[i] < 0) v.error("field '" + pre + "size': " + ax + " is negative");
    }
}

}  // namespace

void Widget::validate(const Widget& w, Validation& v) {
    check_placement(w.placement(false), "", v);
    // The merged placement is checked, not just the portrait fields, so a portrait_anchor_min of
    // 0.8 against an inherited anchor_max of 0.5 is caught.
    if (w.has_portrait_placement()) check_placement(w.placement(true), "portrait_", v);
}

// True means the button accepted the press, even if it has no bindings or some of them failed.
bool Button::press() {
    if (!interactable || !live()) return false;
    // Bindings are read up front: a handler may hide this button or change its bindings.
    const auto targets = click_targets;
    const auto handlers = click_handlers;
    const auto args = click_args;
    // The handler list sets the number of bindings. A shorter target list yields a null target,
    // which is logged and skipped, and a shorter argument list yields 0, so SetActive without an
    // argument deactivates its target.
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        SceneObject* target = i < targets.size() ? targets[i].get() : nullptr;
        const int arg = i < args.size() ? args[i] : 0;
        const std::string& h = handlers[i];
        if (!target) {
            if (auto* log = services().log) log->write("button '" + object().path() + "': binding " + std::to_string(i) + " has no target");
            continue;
        }
        if (h == "SetActive") {
            target->set_active(arg != 0);
            continue;
        }
        const auto dot = h.find('.');
        const std::string cls = h.substr(0, dot);
        // Without a dot, the whole string becomes the class name and the operation stays empty.
        const std::string op = dot == std::string::npos ? std::string() : h.substr(dot + 1);
        Component* comp = nullptr;
        for (auto& c : target->components()) {
            if (c->class_info().name == cls) {
                comp = c.get();
                break;
            }
        }
        if (!comp || !comp->call(op, arg)) {
            if (auto* log = services().log) log->write("button '" + object().path() + "': no operation " + h + " on '" + target->path() + "'");
        }
    }
    return true;
}

// A matching handler with a different argument does not end the search, so bindings of one handler
// with 1 and then 2 are both found.
bool Button::binds(const std::string& handler, const int* arg) const {
    for (std::size_t i = 0; i < click_handlers.size(); ++i) {
        if (click_handlers[i] != handler) continue;
        if (!arg) return true;
        if (i < click_args.size() && click_args[i] == *arg) return true;
    }
    return false;
}

void Button::validate(const Button& b, Validation& v) {
    // Each binding reports at most one error, because every later check depends on the earlier
    // ones having passed.
    for (std::size_t i = 0; i < b.click_handlers.size(); ++i) {
        const std::string& h = b.click_handlers[i];
        const std::string at = "field 'click_handlers[" + std::to_string(i) + "]'";
        SceneObject* target = i < b.click_targets.size() ? b.click_targets[i].get() : nullptr;
        if (!target) {
            v.error(at + ": binding '" + h + "' has no target");
            continue;
        }
        // SetActive acts on the target object itself, so there is no class or operation to look
        // up.
        if (h == "SetActive") continue;
        const auto dot = h.find('.');
        if (dot == std::string::npos) {
            v.error(at + ": handler '" + h + "' must be Class.operation or SetActive");
            continue;
        }
        const std::string cls = h.substr(0, dot), op = h.substr(dot + 1);
        const ClassInfo* info = v.registry.find(cls);
        if (!info) {
            v.error(at + ": handler '" + h + "': unknown component '" + cls + "'");
            continue;
        }
        if (!info->op(op)) {
            v.error(at + ": handler '" + h + "': " + cls + " has no operation '" + op + "'");
            continue;
        }
        bool has = false;
        // Compares addresses, so it relies on the registry and the components sharing one
        // ClassInfo per class, whereas press() matches by name.
        for (auto& c : target->components()) has = has || &c->class_info() == info;
        if (!has) v.error(at + ": handler '" + h + "': object '" + target->path() + "' has no " + cls);
    }
}

}  // namespace platform
