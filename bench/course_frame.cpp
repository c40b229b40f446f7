// Headless frame cost of the test course while a race is on: the scene the
// game and the end-to-end tests play (assets/scenes/test_course.json), run by
// the engine the executable uses (fixed 1/60 s frames, seeded), with its eight
// racers running and 50 spawned capsule obstacles on the course (and, for
// comparison, with none).
//
// Set-up, as a player would get there: course card 1, the intro skipped, then
// one second of racing. 50 copies of the spawner's capsule template are then
// laid across the floor in a 10 x 5 grid (lying along Z, 0.6 m up), where the
// racers run into them and push them about. The player's character stands at
// its start, so capsules that roll into it knock it over as in a game.
//
// To keep the race and the load steady for as long as the benchmark runs:
//   - a racer that has reached the course's target is put back on its spawn
//     point (its controller keeps the target, so it runs again);
//   - every second the capsules are counted and held at 50: the course's own
//     spawner adds one every 5 s (the newest extra is removed) and the bin
//     below the course removes those pushed off (new ones drop from the
//     spawner's drop points).
// Both happen inside the timed loop; they are a few lookups a second.
//
// Reports wall time per frame (the benchmark's time, in microseconds) and,
// as counters, the live racers and capsules at the end and the laps run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "obstacles/leve_spawner.h"
#include "platform/runtime/engine.h"
#include "platform/core/math.h"
#include "platform/navigation/nav_agent.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"

namespace {

using namespace platform;

struct Course {
    int capsules_wanted;  // held on the course while it runs
    game::Game game;
    Engine& engine;
    play::GameManager_AR* gm = nullptr;
    obstacles::leve_spawner* spawner = nullptr;
    SceneObject* capsule_template = nullptr;
    std::vector<SceneObject*> racers;
    std::vector<Vec3> starts;

    explicit Course(int capsules)
        : capsules_wanted(capsules),
          game([] {
              game::GameOptions o;
              o.seed = 11;
              o.asset_dir = RR_ASSET_DIR;
              o.scene_file = std::string(RR_ASSET_DIR) + "/scenes/test_course.json";
              return o;
          }()),
          engine(game.engine()) {
        for (int i = 0; i < 2; ++i) engine.frame();
        Scene& scene = engine.scene();
        gm = play::GameManager_AR::instance();
        auto* levels = scene.find<play::Level_manager>();
        levels->Level_selection_fun(1);
        for (int i = 0; i < 30; ++i) engine.frame();
        levels->Skip_btn();
        for (int i = 0; i < 60; ++i) engine.frame();

        spawner = scene.find<obstacles::leve_spawner>();
        capsule_template = spawner->Spawn_obj.get();
        for (int i = 0; i < gm->Racer_No; ++i) {
            racers.push_back(gm->Racer1_grounp[static_cast<std::size_t>(i)].get());
            starts.push_back(gm->Racer_spawner_points1[static_cast<std::size_t>(i)]->position());
        }
        const Quat lying = Quat::euler({90, 0, 0});
        for (int k = 0; k < capsules_wanted; ++k) {
            const float x = -4.95f + 1.1f * static_cast<float>(k % 10);
            const float z = 3.0f + 5.0f * static_cast<float>(k / 10);
            scene.instantiate(*capsule_template, {x, 0.6f, z}, lying);
        }
        for (int i = 0; i < 10; ++i) engine.frame();
    }

    void frame() { engine.frame(); }

    long laps = 0;  // racers that reached the target and were sent round again
    void restart_finished_racers() {
        for (std::size_t i = 0; i < racers.size(); ++i) {
            auto* agent = racers[i]->get<NavAgent>();
            if (agent && agent->has_target() && agent->remaining_distance() < 0.5f) {
                racers[i]->set_position(starts[i]);
                ++laps;
            }
        }
    }

    int hold_capsules() {
        Scene& scene = engine.scene();
        std::vector<SceneObject*> live = scene.tagged("Capsule");
        int n = static_cast<int>(live.size());
        for (; n > capsules_wanted; --n) scene.destroy(*live[static_cast<std::size_t>(n - 1)]);
        for (int k = 0; n < capsules_wanted; ++n, ++k) {
            const SceneObject* drop = spawner->Spawn_point[static_cast<std::size_t>(1 + k % 2)].get();
            scene.instantiate(*capsule_template, drop->position(), drop->rotation());
        }
        return n;
    }

    int live_racers() const {
        return static_cast<int>(std::count_if(racers.begin(), racers.end(), [](SceneObject* r) { return r->live(); }));
    }
};

void BM_CourseFrame(benchmark::State& state) {
    Course course(static_cast<int>(state.range(0)));
    long frame = 0;
    int capsules = course.hold_capsules();
    for (auto _ : state) {
        course.frame();
        course.restart_finished_racers();
        if (++frame % 60 == 0) capsules = course.hold_capsules();
    }
    state.counters["racers"] = course.live_racers();
    state.counters["capsules"] = capsules;
    state.counters["frames"] = static_cast<double>(frame);
    state.counters["laps"] = static_cast<double>(course.laps);
}

}  // namespace

// 50 capsules is the measured load; 0 shows what the capsules cost.
BENCHMARK(BM_CourseFrame)->Arg(50)->Arg(0)->ArgName("capsules")->Unit(benchmark::kMicrosecond)->MinTime(3.0);

BENCHMARK_MAIN();
