// Headless frame cost of a busy scene: 1,000 live objects, each with a
// component that ticks every frame, and 100 routines waiting on timers.
// Target: well under 50 us per frame on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/core/class_info.h"
#include "platform/runtime/engine_components.h"
#include "platform/runtime/headless_services.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"

namespace {

using namespace platform;

// Drifts its object a little every frame: a tick that touches the transform,
// light enough that the frame's cost is the engine's own.
class Spinner : public Component {
public:
    float speed = 0.5f;
    void on_frame(float dt) override {
        Vec3 p = object().local_position();
        p.x += speed * dt;
        if (p.x > 10.0f || p.x < -10.0f) speed = -speed;
        object().set_local_position(p);
    }
    static void describe(Describer<Spinner>& d) { d.field("speed", &Spinner::speed); }
};

// Waits a long time, then counts; 100 of these stay parked on their timers.
class Sleeper : public Component {
public:
    int woke = 0;
    void on_first_frame() override { start_routine("Doze", 1000.0f); }
    Routine Doze(float t) {
        for (;;) {
            co_await wait_seconds(t);
            ++woke;
        }
    }
    static void describe(Describer<Sleeper>& d) { d.routine("Doze", &Sleeper::Doze); }
};

void BM_SceneFrame(benchmark::State& state) {
    ComponentRegistry registry;
    register_engine_components(registry);
    registry.add<Spinner>("Spinner");
    registry.add<Sleeper>("Sleeper");
    HeadlessServices env;
    Services& services = env.services;
    Scene scene(registry, services);
    install_engine_systems(scene);

    const int objects = static_cast<int>(state.range(0));
    const int sleepers = static_cast<int>(state.range(1));
    SceneObject& root = scene.create_object("Root");
    for (int i = 0; i < objects; ++i) {
        SceneObject& o = scene.create_object("Spinner_" + std::to_string(i), &root);
        scene.add_component<Spinner>(o);
        if (i < sleepers) scene.add_component<Sleeper>(o);
    }
    scene.build(root);
    for (int i = 0; i < 3; ++i) scene.run_frame(1.0f / 60.0f);  // first frames start the routines

    for (auto _ : state) {
        scene.run_frame(1.0f / 60.0f);
        env.input.end_frame();
    }
}

}  // namespace

BENCHMARK(BM_SceneFrame)->Args({1000, 100})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
