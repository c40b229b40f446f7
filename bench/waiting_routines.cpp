// What routines waiting on their timers add to a frame: a scene of 1,000
// objects, each with a component that ticks nothing, of which the first N
// start one routine that waits 1,000 s. Each iteration is one frame (1/60 s);
// the frame of N = 1000 less the frame of N = 0 is the routines' cost.
// Target: at most 2 us a frame for 1,000 waiting routines.
//
// BM_WakingRoutines keeps the same 1,000 routines waiting and wakes a few
// every frame (each sleeps a period of its own, 0.25 to 4 s), the heap's
// cost when it is in use.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/class_info.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"
#include "platform/runtime/engine_components.h"
#include "platform/runtime/headless_services.h"

namespace {

using namespace platform;

class Sleeper : public Component {
public:
    float period_s = 1000.0f;
    long woke = 0;
    Routine Doze(float t) {
        for (;;) {
            co_await wait_seconds(t);
            ++woke;
        }
    }
    static void describe(Describer<Sleeper>& d) { d.routine("Doze", &Sleeper::Doze); }
};

struct Classes {
    ComponentRegistry registry;
    Classes() {
        register_engine_components(registry);
        registry.add<Sleeper>("Sleeper");
    }
};

struct Sleepers {
    Classes classes;
    HeadlessServices env;
    Scene scene{classes.registry, env.services};

    Sleepers(int objects, int routines, bool waking) {
        install_engine_systems(scene);
        SceneObject& root = scene.create_object("Root");
        for (int i = 0; i < objects; ++i) {
            SceneObject& o = scene.create_object("Sleeper_" + std::to_string(i), &root);
            scene.add_component<Sleeper>(o);
        }
        scene.build(root);
        scene.run_frame(1.0f / 60.0f);
        int i = 0;
        for (SceneObject* o : root.children()) {
            if (i >= routines) break;
            auto* s = o->get<Sleeper>();
            const float period = waking ? 0.25f * static_cast<float>(1 + i % 16) : s->period_s;
            s->start_routine(s->Doze(period), "Doze");
            ++i;
        }
    }
    void frame() {
        scene.run_frame(1.0f / 60.0f);
        env.input.end_frame();
    }
};

void BM_WaitingRoutines(benchmark::State& state) {
    Sleepers s(1000, static_cast<int>(state.range(0)), false);
    for (auto _ : state) s.frame();
}

void BM_WakingRoutines(benchmark::State& state) {
    Sleepers s(1000, static_cast<int>(state.range(0)), true);
    for (auto _ : state) s.frame();
}

}  // namespace

BENCHMARK(BM_WaitingRoutines)->Arg(0)->Arg(1000)->ArgName("routines")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WakingRoutines)->Arg(1000)->ArgName("routines")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
