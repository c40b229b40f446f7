// The game in a real window, drawn by whatever OpenGL the display offers
// (under xvfb-run: Mesa's software renderer, the stand-in for a low-end
// phone's GPU). Needs a display: bench/window_benchmarks.sh runs it under a
// virtual one.
//
//   BM_CourseFrame/Q   course 10 raced by the robot player at 1280 x 720 with
//                      quality preset Q (0 low, 1 medium, 2 high): one frame
//                      per iteration, simulation, drawing and present, at the
//                      fixed frame time; counters: fps (frames per second of
//                      wall time), draw_calls and objects drawn per frame
//
// The course is reached as a player reaches it: the splash, Play, the card of
// course 10, the fly-over skipped, the full-screen ad closed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/frame_loop.h"
#include "platform/window/game_window.h"

namespace {

void BM_CourseFrame(benchmark::State& state) {
    const int quality = static_cast<int>(state.range(0));
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run: bench/window_benchmarks.sh)");
        return;
    }
    game::GameOptions go;
    go.seed = 1;
    go.quality_level = quality;
    game::Game game(go);
    platform::Engine& engine = game.engine();
    platform::WindowOptions wo;
    wo.width = 1280;
    wo.height = 720;
    wo.vsync = false;
    wo.quality = quality;
    wo.log = &engine.log();
    std::string error;
    auto window = platform::GameWindow::open(wo, &error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    platform::FrameLoop loop(engine, window.get());
    platform::Driver driver(engine);
    loop.add_drive_commands(driver);
    game.add_drive_commands(driver);
    for (const char* line : {
             R"({"cmd":"set_key","key":"Unlocked_levels","value":9})",
             R"({"cmd":"step","seconds":4})",
             R"({"cmd":"autoplay","on":true,"skip_intro":true})",
             R"({"cmd":"click","ref":"path:UI/MainMenu/Play"})",
             R"({"cmd":"step","seconds":1})",
             R"({"cmd":"click","handler":"Level_manager.Level_selection_fun","arg":10})",
             R"({"cmd":"step","seconds":3})",
             R"({"cmd":"ad","press":"close"})",
             R"({"cmd":"stats","frames":120})",  // drawn frames: the race under way, shaders built
         }) {
        const std::string answer = driver.handle(line);
        if (answer.find("\"ok\":true") == std::string::npos && std::string(line).find("\"ad\"") == std::string::npos) {
            state.SkipWithError((std::string(line) + " -> " + answer).c_str());
            return;
        }
    }
    platform::RunStats stats;
    const float dt = engine.options().frame_dt;
    for (auto _ : state) loop.frame(dt, platform::UnderAds::RunOn, &stats);
    state.counters["fps"] = stats.fps();
    state.counters["draw_calls"] = stats.per_frame(static_cast<double>(stats.draw_calls));
    state.counters["objects"] = stats.per_frame(static_cast<double>(stats.objects));
    state.counters["scene_submit_ms"] = stats.per_frame(stats.scene_ms);
    state.counters["simulation_ms"] = stats.per_frame(stats.simulation_ms);
}

}  // namespace

BENCHMARK(BM_CourseFrame)->Arg(0)->Arg(1)->Arg(2)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
