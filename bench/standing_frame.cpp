// Headless frame cost of the last course (the longest, with the most moving
// obstacles) while the player's character stands at the start: the game
// starts as on a device (seed 1), course 10 from its card, the fly-over
// skipped, two seconds of the race; then each iteration is one whole frame of
// the game at the fixed 1/60 s (physics steps, the racers' crowd, the
// obstacles' scripts, routines and calls; no drawing).
//
// When the race ends (the racers finish, the course is lost) it starts again
// outside the timing.
//
//   BM_StandingFrame   time per frame; counters: restarts, and Bullet's own
//                      stepping time per frame (us)
#include <benchmark/benchmark.h>

#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/physics/physics_world.h"

namespace {

void start(game::Game& game) {
    game.boot_to_gameplay();
    game.start_course(10, false);
    game.frames(120);
}

void BM_StandingFrame(benchmark::State& state) {
    game::GameOptions options;
    options.seed = 1;
    game::Game game(options);
    start(game);
    int restarts = 0;
    long frames = 0;
    double bullet_s = 0;
    const platform::PhysicsWorld* physics = platform::PhysicsWorld::of(game.scene());
    double bullet_at = physics ? physics->bullet_step_seconds() : 0;
    for (auto _ : state) {
        game.engine().frame();
        ++frames;
        if (game.result_shown()) {
            state.PauseTiming();
            if (physics) bullet_s += physics->bullet_step_seconds() - bullet_at;
            start(game);
            ++restarts;
            physics = platform::PhysicsWorld::of(game.scene());
            bullet_at = physics ? physics->bullet_step_seconds() : 0;
            state.ResumeTiming();
        }
    }
    if (physics) bullet_s += physics->bullet_step_seconds() - bullet_at;
    state.counters["restarts"] = restarts;
    state.counters["bullet_us"] = frames ? bullet_s * 1e6 / static_cast<double>(frames) : 0;
}

}  // namespace

BENCHMARK(BM_StandingFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
// Fixed counts, for instruction counts that do not depend on the machine's
// load: under callgrind, the cost of the 900-frame run less that of the
// 300-frame run is 600 frames of the race without the set-up.
//   valgrind --tool=callgrind standing_frame --benchmark_filter=iterations:300
BENCHMARK(BM_StandingFrame)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_StandingFrame)->Unit(benchmark::kMicrosecond)->Iterations(900);

BENCHMARK_MAIN();
