// The widgets' CPU time on the busiest race screen: course 10 raced by the
// robot player (the race panel, the touch controls, the banner ad), in a real
// window at the size the page draws a phone held upright (780 x 1688) or
// sideways (1688 x 780). Needs a display: under xvfb-run,
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1800x1800x24" build/bin/widget_frame
//
//   BM_WidgetPass/P     one frame per iteration (P 0 upright, 1 sideways);
//                       counters: widgets_ms (laying out the widgets, their
//                       drawing lists and handing those to OpenGL, per frame)
//                       and frame_ms (the whole frame's CPU time)
//   BM_WidgetLayout/P   the widgets' layout alone on the same screen, one
//                       layout per iteration
//
// The page's figure is tests/web/widget_figures.mjs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/frame_loop.h"
#include "platform/ui/canvas_layout.h"
#include "platform/window/game_window.h"

namespace {

// The game with its window on course 10, the robot racing.
struct Race {
    std::unique_ptr<game::Game> game;
    std::unique_ptr<platform::GameWindow> window;
    std::unique_ptr<platform::FrameLoop> loop;
    std::string error;
};

std::unique_ptr<Race> start_race(bool sideways) {
    auto r = std::make_unique<Race>();
    if (!std::getenv("DISPLAY")) {
        r->error = "no display (run under xvfb-run)";
        return r;
    }
    game::GameOptions go;
    go.seed = 1;
    go.quality_level = 0;
    r->game = std::make_unique<game::Game>(go);
    platform::Engine& engine = r->game->engine();
    platform::WindowOptions wo;
    wo.width = sideways ? 1688 : 780;
    wo.height = sideways ? 780 : 1688;
    wo.vsync = false;
    wo.quality = 0;
    wo.log = &engine.log();
    r->window = platform::GameWindow::open(wo, &r->error);
    if (!r->window) return r;
    r->loop = std::make_unique<platform::FrameLoop>(engine, r->window.get());
    platform::Driver driver(engine);
    r->loop->add_drive_commands(driver);
    r->game->add_drive_commands(driver);
    for (const char* line : {
             R"({"cmd":"step","seconds":4})",  // the splash
             R"({"cmd":"click","handler":"MainMenu_manager.Play_fun"})",
             R"({"cmd":"step","seconds":6})",
             R"({"cmd":"call","ref":"Level_manager","op":"OnLevel_fun","arg":9})",
             R"({"cmd":"step","seconds":6})",
             R"({"cmd":"autoplay","on":true,"skip_intro":true})",
             R"({"cmd":"step","frames":2})",
             R"({"cmd":"ad","press":"close"})",
             R"({"cmd":"stats","frames":60})",  // drawn frames: the race under way, the lists grown
         }) {
        const std::string answer = driver.handle(line);
        if (answer.find("\"ok\":true") == std::string::npos && std::string(line).find("\"ad\"") == std::string::npos) {
            r->error = std::string(line) + " -> " + answer;
            r->window.reset();
            return r;
        }
    }
    return r;
}

void BM_WidgetPass(benchmark::State& state) {
    auto race = start_race(state.range(0) == 1);
    if (!race->window) {
        state.SkipWithError(("no race: " + race->error).c_str());
        return;
    }
    platform::RunStats stats;
    const float dt = race->game->engine().options().frame_dt;
    for (auto _ : state) race->loop->frame(dt, platform::UnderAds::RunOn, &stats);
    state.counters["widgets_ms"] = stats.per_frame(stats.widgets_ms);
    state.counters["frame_ms"] = stats.per_frame(stats.wall_ms);
}

void BM_WidgetLayout(benchmark::State& state) {
    auto race = start_race(state.range(0) == 1);
    if (!race->window) {
        state.SkipWithError(("no race: " + race->error).c_str());
        return;
    }
    const platform::Scene& scene = race->game->engine().scene();
    const platform::Screen screen = race->window->screen();
    std::size_t boxes = 0;
    for (auto _ : state) {
        const auto laid = platform::layout_widgets(scene, screen);
        boxes = laid.size();
        benchmark::DoNotOptimize(laid.data());
    }
    state.counters["widgets"] = static_cast<double>(boxes);
}

}  // namespace

BENCHMARK(BM_WidgetPass)->Arg(0)->Arg(1)->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
