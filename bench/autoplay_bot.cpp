// The autoplay bot's own cost while it races the last (longest, densest)
// course, with nothing else in the figure: the game starts as it does on a
// device (headless, seed 1), course 10 from its card, the fly-over skipped,
// two seconds of racing; then each iteration runs one frame of the game and
// counts only the time spent inside the bot's physics ticks of that frame
// (its planning: the way, the obstacles it watches and their forecast, the
// plans it weighs, its jumps). A frame at 60 frames per second holds 0, 1 or
// 2 physics steps of 0.02 s, so the figure is the bot's cost per frame as the
// game runs it.
//
//   BM_AutoplayBotFrame   time per frame inside the bot (manual time);
//                         counters: ticks per frame, the bot's time per tick
//                         (us), obstacles watched at the end, restarts
//
// When the course ends (won, or lost) it is started again outside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "autoplay/AutoplayBot.h"
#include "game/game.h"
#include "platform/core/class_info.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace {

using Clock = std::chrono::steady_clock;

// The game's bot, with a stopwatch round its physics tick.
class TimedBot : public autoplay::AutoplayBot {
public:
    void on_physics(float delta) override {
        const auto t0 = Clock::now();
        AutoplayBot::on_physics(delta);
        spent += std::chrono::duration<double>(Clock::now() - t0).count();
        ++ticks;
    }
    double spent = 0;  // s inside the ticks since last read
    long ticks = 0;
};

// The timed bot's class: not in the game's registry (the scene files never
// name it); the scene needs only how to make it and that it ticks.
const platform::ClassInfo& timed_bot_class() {
    static const platform::ClassInfo info = [] {
        platform::ClassInfo i;
        i.name = "TimedBot";
        i.type = typeid(TimedBot);
        i.create = [] { return std::make_shared<TimedBot>(); };
        i.ticks_physics = true;
        return i;
    }();
    return info;
}

// Puts the timed bot on a kept object before a course starts, so the game's
// own start (AutoplayBot::install) finds it and enables it.
TimedBot& install_timed_bot(platform::Scene& scene) {
    platform::SceneObject& o = scene.create_object("Autoplay");
    auto& bot = static_cast<TimedBot&>(scene.add_component(o, timed_bot_class()));
    scene.keep_on_load(o);
    scene.build(o);
    return bot;
}

void start(game::Game& game) {
    game.boot_to_gameplay();
    game.start_course(10);
    game.frames(120);  // the race under way
}

void BM_AutoplayBotFrame(benchmark::State& state) {
    game::GameOptions options;
    options.seed = 1;
    game::Game game(options);
    TimedBot& bot = install_timed_bot(game.scene());
    start(game);
    int restarts = 0;
    long frames = 0, ticks = 0;
    double total = 0;
    for (auto _ : state) {
        bot.spent = 0;
        bot.ticks = 0;
        game.frames(1);
        state.SetIterationTime(bot.spent);
        ++frames;
        ticks += bot.ticks;
        total += bot.spent;
        if (game.result_shown()) {  // keep racing: start the course again
            start(game);
            ++restarts;
        }
    }
    state.counters["ticks_per_frame"] = frames ? static_cast<double>(ticks) / static_cast<double>(frames) : 0;
    state.counters["us_per_tick"] = ticks ? total * 1e6 / static_cast<double>(ticks) : 0;
    state.counters["watched"] = bot.watched();
    state.counters["restarts"] = restarts;
}

}  // namespace

BENCHMARK(BM_AutoplayBotFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000)->Repetitions(5);

BENCHMARK_MAIN();
