// The shipped game, headless, as a player's device would run it:
//   BM_LoadGamePlay        time to load "GamePlay" (menus, characters, racers and
//                          the ten courses with their navigation bakes), with
//                          no bake cache (first start) and with a warm one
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

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/game_components.h"
#include "platform/core/class_info.h"
#include "platform/host/engine.h"
#include "platform/host/engine_components.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "autoplay/AutoplayBot.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Game {
    platform::ComponentRegistry registry;
    std::unique_ptr<platform::Engine> engine;

    explicit Game(std::uint64_t seed = 1) {
        platform::register_engine_components(registry);
        game::register_game_components(registry);
        platform::EngineOptions eo;
        eo.asset_dir = RR_ASSET_DIR;
        eo.seed = seed;
        engine = std::make_unique<platform::Engine>(registry, eo);
        engine->load_scene_file(engine->scene_path("Splash"));
        engine->frame();
    }

    // Loads "GamePlay" now (the splash would after its wait); returns seconds.
    double load_gameplay() {
        const auto t0 = Clock::now();
        engine->load_scene("GamePlay");
        for (int i = 0; i < 600 && (engine->loading() || !play::GameManager_AR::instance()); ++i) engine->frame();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (engine->failed()) throw std::runtime_error(engine->failed()->what());
        if (!play::GameManager_AR::instance()) throw std::runtime_error("GamePlay did not load");
        return s;
    }

    // Starts course `number` (1..10) as its card would, skips the fly-over and
    // lets the bot play it.
    void start_course(int number, bool autoplay = true) {
        engine->keys().set("Current_player", 0);
        engine->keys().set("Unlocked_levels", 9);
        auto* lm = engine->scene().find<play::Level_manager>();
        if (!lm) throw std::runtime_error("no Level_manager in GamePlay");
        lm->OnLevel_fun(number - 1);  // courses count from 0
        frames(2);
        lm->Skip_btn();
        frames(1);
        if (autoplay) autoplay::AutoplayBot::install(engine->scene()).enabled = true;
    }

    bool result_shown() {
        auto* gm = play::GameManager_AR::instance();
        auto shown = [](const platform::ObjectRef& p) { return p.get() && p.get()->active_self(); };
        return gm && (shown(gm->Level_win_Panel) || shown(gm->Level_lose_panel));
    }

    void frames(int n) {
        for (int i = 0; i < n && !engine->failed(); ++i) engine->frame();
    }
};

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
    const bool warm = state.range(0) != 0;
    const fs::path cache = fs::temp_directory_path() / "rr-bench-navcache";
    fs::remove_all(cache);
    fs::create_directories(cache);
    with_cache(warm ? cache.string() : "", [&] {
        if (warm) Game().load_gameplay();  // fills the cache
        for (auto _ : state) {
            state.PauseTiming();
            Game game;
            state.ResumeTiming();
            const double s = game.load_gameplay();
            state.SetIterationTime(s);
        }
    });
    fs::remove_all(cache);
    state.SetLabel(warm ? "bakes cached" : "no bake cache");
}

// Arg 1: the bot plays (its planning included); 0: the player's character
// stands at the start while the racers run and the obstacles move.
void BM_HeaviestCourseFrame(benchmark::State& state) {
    const bool bot = state.range(0) != 0;
    Game game;
    game.load_gameplay();
    game.start_course(10, bot);
    game.frames(120);  // the race under way
    int restarts = 0;
    for (auto _ : state) {
        game.engine->frame();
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
    state.counters["racers"] = static_cast<double>(game.engine->scene().tagged("Racer").size());
    state.counters["capsules"] = static_cast<double>(game.engine->scene().tagged("Capsule").size());
    const auto players = game.engine->scene().tagged("Player");
    state.counters["player_z"] = players.empty() ? -1.0 : players.front()->position().z;
}

void BM_AllTenCourses(benchmark::State& state) {
    int finished = 0;
    for (auto _ : state) {
        Game game;
        game.load_gameplay();
        for (int course = 1; course <= 10; ++course) {
            game.start_course(course);
            for (int f = 0; f < 60 * 90 && !game.result_shown(); ++f) game.engine->frame();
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

BENCHMARK(BM_LoadGamePlay)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HeaviestCourseFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_AllTenCourses)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
