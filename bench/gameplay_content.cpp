// The shipped game, headless, as a player's device would run it:
//   BM_LoadGamePlay        time to load "GamePlay" (menus, characters, racers and
//                          the ten courses with their navigation bakes): 0 with
//                          no bake cache (every course baked at load), 1 with a
//                          cache the game filled itself, 2 with the bakes the
//                          build made (what a fresh install starts with)
//   BM_HeaviestCourseFrame frame cost of the last (longest, densest) course
//                          while racing: the four racers run, the spawner drops
//                          capsules and every obstacle moves; the player's
//                          character stands (0) or the autoplay bot runs it (1)
//   BM_AllTenCourses       the bot races every course to its result panel;
//                          reports the process's peak resident memory (over
//                          the whole benchmark program, so run it alone with
//                          --benchmark_filter=AllTen for the figure)
// The splash scene starts each run (it carries the kept ad service that
// "GamePlay" binds to), exactly as the executable starts.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace {

namespace fs = std::filesystem;

using game::Game;

game::GameOptions options() {
    game::GameOptions o;
    o.seed = 1;
    o.asset_dir = RR_ASSET_DIR;
    return o;
}
const game::GameOptions kGame = options();

// Runs `body` with the navigation bake cache in `dir` ("" turns it off).
template <class F>
void with_cache(const std::string& dir, F&& body) {
    const char* old = std::getenv("RAGDOLL_RUSH_NAVCACHE");
    const std::string saved = old ? old : "";
    setenv("RAGDOLL_RUSH_NAVCACHE", dir.c_str(), 1);
    body();
    if (old) setenv("RAGDOLL_RUSH_NAVCACHE", saved.c_str(), 1);
    else unsetenv("RAGDOLL_RUSH_NAVCACHE");
}

void BM_LoadGamePlay(benchmark::State& state) {
    const bool warm = state.range(0) != 0, built = state.range(0) == 2;
    const fs::path cache = fs::temp_directory_path() / "rr-bench-navcache";
    fs::remove_all(cache);
    if (built) fs::copy(RR_NAVCACHE_DIR, cache);  // the build's bakes stay as they are
    fs::create_directories(cache);
    with_cache(warm ? cache.string() : "", [&] {
        if (warm && !built) Game(kGame).boot_to_gameplay();  // fills the cache
        for (auto _ : state) {
            state.PauseTiming();
            Game game(kGame);
            state.ResumeTiming();
            state.SetIterationTime(game.boot_to_gameplay());
        }
    });
    fs::remove_all(cache);
    state.SetLabel(built ? "the build's bakes" : warm ? "bakes cached" : "no bake cache");
}

// Arg 1: the bot plays (its planning included); 0: the player's character
// stands at the start while the racers run and the obstacles move.
void BM_HeaviestCourseFrame(benchmark::State& state) {
    const bool bot = state.range(0) != 0;
    Game game(kGame);
    game.boot_to_gameplay();
    game.start_course(10, bot);
    game.frames(120);  // the race under way
    int restarts = 0;
    for (auto _ : state) {
        game.engine().frame();
        if (game.result_shown()) {  // keep racing: start the course again
            state.PauseTiming();
            game.load_gameplay();
            game.start_course(10, bot);
            game.frames(120);
            ++restarts;
            state.ResumeTiming();
        }
    }
    state.counters["restarts"] = restarts;
    state.counters["racers"] = static_cast<double>(game.engine().scene().tagged("Racer").size());
    state.counters["capsules"] = static_cast<double>(game.engine().scene().tagged("Capsule").size());
    const auto players = game.engine().scene().tagged("Player");
    state.counters["player_z"] = players.empty() ? -1.0 : players.front()->position().z;
}

void BM_AllTenCourses(benchmark::State& state) {
    int finished = 0;
    for (auto _ : state) {
        Game game(kGame);
        game.boot_to_gameplay();
        for (int course = 1; course <= 10; ++course) {
            game.start_course(course);
            for (int f = 0; f < 60 * 90 && !game.result_shown(); ++f) game.engine().frame();
            finished += game.result_shown() ? 1 : 0;
            game.load_gameplay();  // a fresh GamePlay for the next course
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["courses_finished"] = finished;
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(BM_LoadGamePlay)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HeaviestCourseFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_AllTenCourses)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
