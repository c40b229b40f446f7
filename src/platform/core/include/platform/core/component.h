// The base of every component: the hooks the scene calls, and the component's
// own routines and timed calls.
//
// Hook order (see scene.h for the frame order):
//   on_created      once, when the object is built (scene load or copy), live or not
//   on_activated    each time the object becomes live (also right after on_created)
//   on_deactivated  each time it stops being live; its routines stop then
//   on_first_frame  once, before its first frame tick, in the first frame it is live
//   on_frame        every frame while live (delta = scaled frame time)
//   on_physics      every physics step while live (delta = the fixed step)
//   on_trigger_*, on_collision_enter   contacts of live objects with enabled colliders
//   on_destroyed    once, when the object is destroyed; no hook after it
// A class that does not override on_frame or on_physics is never put on the
// tick lists and costs nothing per frame.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/refs.h"
#include "platform/core/routine.h"

namespace platform {

class SceneObject;
class Scene;
struct ClassInfo;
struct Services;

class Component : public std::enable_shared_from_this<Component> {
public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual void on_created() {}
    virtual void on_activated() {}
    virtual void on_deactivated() {}
    virtual void on_first_frame() {}
    virtual void on_frame(float /*delta*/) {}
    virtual void on_physics(float /*delta*/) {}
    virtual void on_trigger_enter(SceneObject& /*other*/) {}
    virtual void on_trigger_exit(SceneObject& /*other*/) {}
    virtual void on_collision_enter(SceneObject& /*other*/) {}
    virtual void on_destroyed() {}

    SceneObject& object() const { return *object_; }
    Scene& scene() const;
    Services& services() const;
    const ClassInfo& class_info() const { return *info_; }
    // Live: the object and all its ancestors are active and it is not destroyed.
    bool live() const;

    // Routines. The first step runs at once, inside the call. Waits count
    // scaled seconds. Stopping by name ends the routines started under that
    // name on this component only.
    RoutineId start_routine(std::string_view name, double arg = 0);
    RoutineId start_routine(Routine routine, std::string_view name = {});
    void stop_routine(std::string_view name);
    void stop_routine(RoutineId id);

    // Delayed and repeating calls of a named operation, in scaled seconds.
    void invoke(std::string_view op, float delay_s);
    void invoke_repeating(std::string_view op, float delay_s, float period_s);
    void cancel_invoke(std::string_view op);
    bool is_invoking(std::string_view op) const;

    // Runs a named operation as a button would (arg is ignored by operations
    // without an integer). Returns false if the class has no such operation.
    bool call(std::string_view op, int arg = 0);

private:
    friend class Scene;
    SceneObject* object_ = nullptr;
    const ClassInfo* info_ = nullptr;
    bool first_frame_done_ = false;
    bool first_frame_pending_ = false;
};

}  // namespace platform
