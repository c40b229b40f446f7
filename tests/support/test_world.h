// A headless world for tests: a scene with the engine's systems and its
// component classes, in-memory saved keys, a log, a seeded random, scripted
// input and a recording host. Frames run at a fixed 1/60 s unless told.
#pragma once

#include <memory>
#include <string>

#include "platform/core/class_info.h"
#include "platform/core/scene.h"
#include "platform/runtime/engine_components.h"
#include "platform/runtime/headless_services.h"

namespace testing_support {

// The services (keys, log, random seeded 42, input, host, audio, services)
// are the engine's headless set, reached as members of the world.
struct TestWorld : platform::HeadlessServices {
    platform::ComponentRegistry registry;
    std::unique_ptr<platform::Scene> scene;
    float frame_dt = 1.0f / 60.0f;

    explicit TestWorld(platform::AdSdk* ads = nullptr) : platform::HeadlessServices(42, ads) {
        platform::register_engine_components(registry);
        scene = std::make_unique<platform::Scene>(registry, services);
        platform::install_engine_systems(*scene);
    }

    // Registers a test-only component class (call before building objects that use it).
    template <class T>
    void add_class(const char* name) { registry.add<T>(name); }

    platform::SceneObject& object(const std::string& name, platform::SceneObject* parent = nullptr) {
        return scene->create_object(name, parent);
    }
    template <class T>
    T& add(platform::SceneObject& o) { return scene->add_component<T>(o); }
    void build(platform::SceneObject& root) { scene->build(root); }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            scene->run_frame(frame_dt);
            input.end_frame();
        }
    }
    void step_seconds(float s) { step(static_cast<int>(s / frame_dt + 0.5f)); }
    // Presses a key for the next frame.
    void key(const std::string& k) { input.went_down.insert(k); }
    float clock() const { return scene->clock().time; }
};

}  // namespace testing_support
