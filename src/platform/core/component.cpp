/*
 * Connects a component to its object's scene. Named routines and ops are looked up in the class
 * description, and timed work goes to the scene's scheduler, with delays turned into absolute
 * scene-clock times. Apart from live(), these methods need an object to be attached.
 */
#include "platform/core/component.h"

#include "platform/core/class_info.h"
#include "platform/services/debug_log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace platform {

Scene& Component::scene() const { return object_->scene(); }
Services& Component::services() const { return object_->scene().services(); }
bool Component::live() const { return object_ && object_->live(); }

RoutineId Component::start_routine(std::string_view name, double arg) {
    const RoutineInfo* r = info_ ? info_->routine(name) : nullptr;
    if (!r) {
        if (auto* log = services().log)
            log->write("no routine '" + std::string(name) + "' on " + (info_ ? info_->name : std::string("?")));
        return 0;
    }
    // Makes the routine from its description, then hands over to the other overload, which refuses
    // it with id 0 if the component is not live.
    return start_routine(r->make(*this, arg), name);
}

RoutineId Component::start_routine(Routine routine, std::string_view name) {
    if (!live()) {
        if (auto* log = services().log)
            log->write("routine '" + std::string(name) + "' not started: '" + object_->path() + "' is not live");
        return 0;
    }
    return scene().scheduler().start(*this, std::move(routine), name, scene().clock().time);
}

void Component::stop_routine(std::string_view name) { scene().scheduler().stop(*this, name); }
void Component::stop_routine(RoutineId id) { scene().scheduler().stop(id); }

void Component::invoke(std::string_view op, float delay_s) {
    // The period of -1 marks a single call; invoke_repeating() never passes less than 0.
    scene().scheduler().invoke(*this, op, scene().clock().time + delay_s, -1.0f);
}

void Component::invoke_repeating(std::string_view op, float delay_s, float period_s) {
    scene().scheduler().invoke(*this, op, scene().clock().time + delay_s, period_s > 0 ? period_s : 0.0f);
}

void Component::cancel_invoke(std::string_view op) { scene().scheduler().cancel_invoke(*this, op); }
bool Component::is_invoking(std::string_view op) const { return object_->scene().scheduler().invoking(*this, op); }

bool Component::call(std::string_view op, int arg) {
    // Without a class description, or with an unknown name, nothing runs and the caller gets
    // false.
    const OpInfo* o = info_ ? info_->op(op) : nullptr;
    if (!o) return false;
    o->call(*this, arg);
    return true;
}

}  // namespace platform
