// The scene: every scene object, the lookups, the lifecycle and the frame.
//
// One frame, in order (the runtime's Engine::frame around Scene::run_frame):
//   1. the input step (platform/runtime/input_phase.h): the input events
//      queued since the last frame (input.h) are handled in order against one
//      layout of the canvas, ads first; taps, keys, gamepad buttons and the
//      drive's commands press their buttons here and only here, and fill
//      Services::input for the frame
//   2. on_first_frame of components that became live
//   3. physics steps, each: on_physics of live components, then every
//      system's physics_step (world step, contact reports)
//   4. on_frame of live components, then every system's frame_update
//   5. routines whose waits are over
//   6. delayed and repeating calls that are due
//   7. every system's late_update (camera follow)
//   8. draw (the window, after the frame: window_face.h)
//   9. removal of the objects destroyed during the frame
// Activation changes take effect at once, with their hooks; destruction is
// marked at once and applied at step 9. Tick lists are walked by index over
// the entries present when the walk began.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/frame_clock.h"
#include "platform/core/scene_object.h"
#include "platform/core/scheduler.h"

namespace platform {

struct Services;
class Scene;

// An engine subsystem that lives with the scene (physics, navigation, camera).
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    virtual void physics_step(Scene&, float /*dt*/) {}
    virtual void frame_update(Scene&, float /*dt*/) {}
    virtual void late_update(Scene&, float /*dt*/) {}
    // Called when an object stops being live or is removed.
    virtual void object_left(SceneObject&) {}
};

class Scene {
public:
    Scene(const ComponentRegistry& registry, Services& services);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const ComponentRegistry& registry() const { return registry_; }
    Services& services() const { return services_; }
    FrameClock& clock() { return clock_; }
    const FrameClock& clock() const { return clock_; }
    Scheduler& scheduler() { return scheduler_; }

    // --- Building. Objects made here get no hooks until build() is called on
    // their root; copies and scene loads do that themselves.
    SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
    Component& add_component(SceneObject& object, const ClassInfo& info);
    template <class T>
    T& add_component(SceneObject& object) {
        const ClassInfo* info = registry_.find(typeid(T));
        return static_cast<T&>(add_component(object, *info_or_die(info, typeid(T).name())));
    }
    // Runs on_created for every component of the subtree (objects in creation
    // order), each followed by on_activated if it is live.
    void build(SceneObject& root);
    // Convenience: create, add and build in one step (for code and tests).
    SceneObject& spawn(std::string name, SceneObject* parent = nullptr);

    // --- Lookups (live only, in creation order).
    template <class T>
    T* find() const {
        auto it = by_class_.find(typeid(T));
        if (it == by_class_.end()) return nullptr;
        for (Component* c : it->second) {
            if (c->live()) return static_cast<T*>(c);
        }
        return nullptr;
    }
    // First component of the class, live or not (the drive protocol's fallback).
    Component* find_any(const ClassInfo& info, bool live_only) const;
    std::vector<SceneObject*> tagged(std::string_view tag) const;
    // Object by names from the root, "A/B/C"; nullptr if none.
    SceneObject* find_path(std::string_view path) const;
    const std::vector<std::shared_ptr<SceneObject>>& objects() const { return objects_; }
    std::vector<SceneObject*> roots() const;

    // --- Changes.
    // Marks the subtree; it gets on_destroyed now and leaves at the end of the frame.
    void destroy(SceneObject& object);
    // Deep copy of a subtree with every component and field; references into
    // the subtree point to the copies. The copy is built (hooks run).
    SceneObject& instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                             SceneObject* parent = nullptr);

    // Objects marked to survive scene loads (roots only).
    void keep_on_load(SceneObject& object);
    bool kept_on_load(const SceneObject& object) const;
    // Removes every object that is not kept (hooks run, removal is immediate).
    void clear_for_load();

    // --- Moves. An object watched here is reported once by the next
    // take_moved after its world pose changes (its own transform or an
    // ancestor's), however often it changed; the report may also come for a
    // change made before the watch began, so the one watching compares
    // world_version() with the one it kept. Destroyed objects are not reported.
    void watch_moves(SceneObject& object, bool on);
    // Appends the watched objects moved since the last call, in the order of
    // their first move, and starts a new list.
    void take_moved(std::vector<SceneObject*>& out);

    // --- Systems.
    void add_system(std::unique_ptr<SceneSystem> system);
    template <class T>
    T* system() const {
        for (auto& s : systems_) {
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        }
        return nullptr;
    }

    // --- The frame (steps 2 to 7 and 9; the runtime does input and drawing).
    void run_frame(float unscaled_dt);
    void run_first_frames();
    void remove_destroyed();

    // Hook from SceneObject::set_active.
    void apply_active(SceneObject& object, bool active);

private:
    friend class SceneObject;  // reports moves of watched objects into moved_
    static const ClassInfo* info_or_die(const ClassInfo* info, const char* type);
    void refresh_liveness(SceneObject& object, bool parent_live);
    void became_live(Component& c);
    void became_unlive(Component& c);
    void collect_subtree(SceneObject& root, std::vector<SceneObject*>& out) const;
    void copy_fields(Component& from, Component& to,
                     const std::unordered_map<const SceneObject*, SceneObject*>& map);

    const ComponentRegistry& registry_;
    Services& services_;
    FrameClock clock_;
    Scheduler scheduler_;
    std::uint64_t next_object_id_ = 1;
    std::vector<std::shared_ptr<SceneObject>> objects_;
    std::unordered_map<std::type_index, std::vector<Component*>> by_class_;
    std::vector<Component*> frame_tickers_;
    std::vector<Component*> physics_tickers_;
    std::vector<Component*> first_frame_queue_;
    std::vector<SceneObject*> kept_;
    std::vector<SceneObject*> moved_;  // watched objects moved since take_moved
    std::vector<std::unique_ptr<SceneSystem>> systems_;
    bool has_destroyed_ = false;
};

}  // namespace platform
