#include "platform/ui/widgets.h"

#include "platform/services/debug_log.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"

namespace platform {

bool Button::press() {
    if (!interactable || !live()) return false;
    // Bindings are read up front: a handler may hide this button or change its bindings.
    const auto targets = click_targets;
    const auto handlers = click_handlers;
    const auto args = click_args;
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

bool Button::binds(const std::string& handler, const int* arg) const {
    for (std::size_t i = 0; i < click_handlers.size(); ++i) {
        if (click_handlers[i] != handler) continue;
        if (!arg) return true;
        if (i < click_args.size() && click_args[i] == *arg) return true;
    }
    return false;
}

void Button::validate(const Button& b, Validation& v) {
    for (std::size_t i = 0; i < b.click_handlers.size(); ++i) {
        const std::string& h = b.click_handlers[i];
        const std::string at = "field 'click_handlers[" + std::to_string(i) + "]'";
        SceneObject* target = i < b.click_targets.size() ? b.click_targets[i].get() : nullptr;
        if (!target) {
            v.error(at + ": binding '" + h + "' has no target");
            continue;
        }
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
        for (auto& c : target->components()) has = has || &c->class_info() == info;
        if (!has) v.error(at + ": handler '" + h + "': object '" + target->path() + "' has no " + cls);
    }
}

}  // namespace platform
