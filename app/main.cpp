// Ragdoll Rush: the executable. A window by default; --headless runs the same
// frames at a fixed frame time with no window, sound or GPU.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "game/game_components.h"
#include "game/headless_game.h"
#include "platform/ui/canvas_layout.h"
#include "platform/core/class_info.h"
#include "platform/host/drive.h"
#include "platform/host/engine.h"
#include "platform/host/engine_components.h"
#include "platform/host/game_window.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/render/render_ad_overlay.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/core/scene_file.h"
#include "autoplay/AutoplayBot.h"

namespace {

const char* kUsage =
    "usage: ragdoll-rush [options]\n"
    "  --headless       no window; frames at a fixed frame time (1/60 s)\n"
    "  --drive          read automation commands (JSON lines) on standard input\n"
    "  --data-dir DIR   where saved keys are kept (default $XDG_DATA_HOME/ragdoll-rush)\n"
    "  --seed N         seed of the random generator (default 1)\n"
    "  --scene FILE     start from this scene file instead of the splash scene\n"
    "  --frames N       run N frames, then exit\n"
    "  --autoplay       a robot plays every course that starts\n"
    "  --width W        window width in screen units (default 1280)\n"
    "  --height H       window height in screen units (default 720; e.g. 720 x 1280 upright)\n"
    "  --fullscreen     start in fullscreen (F11 or alt+enter toggles it)\n"
    "  --no-vsync       do not wait for the display's refresh\n"
    "  --quality Q      render quality preset to start with: 0 low, 1 medium, 2 high (default 2)\n"
    "  --stats          print frame rate, draw calls and CPU time per frame on standard error\n"
    "  --help           this text\n";

struct Options {
    bool headless = false;
    bool drive = false;
    std::string data_dir;
    std::uint64_t seed = 1;
    std::string scene_file;
    std::optional<long> frames;
    bool autoplay = false;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool stats = false;
    int quality = 2;
};

bool parse_number(const char* text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end && *end == '\0' && end != text;
}

// Returns the exit code to stop with, or -1 to go on.
int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ragdoll-rush: %s needs %s\n%s", a.c_str(), what, kUsage);
                return nullptr;
            }
            return argv[++i];
        };
        // A whole number in [lo, hi] after the option, or nullopt (reported).
        auto number = [&](long long lo, long long hi) -> std::optional<long long> {
            const char* v = value("a number");
            long long n = 0;
            if (!v) return std::nullopt;
            if (!parse_number(v, n) || n < lo || n > hi) {
                std::fprintf(stderr, "ragdoll-rush: %s needs a whole number from %lld to %lld\n", a.c_str(), lo, hi);
                return std::nullopt;
            }
            return n;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--drive") {
            o.drive = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--data-dir") {
            const char* v = value("a folder");
            if (!v) return 2;
            o.data_dir = v;
        } else if (a == "--seed") {
            auto n = number(0, INT64_MAX);
            if (!n) return 2;
            o.seed = static_cast<std::uint64_t>(*n);
        } else if (a == "--scene") {
            const char* v = value("a scene file");
            if (!v) return 2;
            o.scene_file = v;
        } else if (a == "--frames") {
            auto n = number(0, INT32_MAX);
            if (!n) return 2;
            o.frames = static_cast<long>(*n);
        } else if (a == "--width" || a == "--height") {
            auto n = number(64, 16384);
            if (!n) return 2;
            (a == "--width" ? o.width : o.height) = static_cast<int>(*n);
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--no-vsync") {
            o.vsync = false;
        } else if (a == "--quality") {
            auto n = number(0, 2);
            if (!n) return 2;
            o.quality = static_cast<int>(*n);
        } else if (a == "--stats") {
            o.stats = true;
        } else {
            std::fprintf(stderr, "ragdoll-rush: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    return -1;
}

using Clock = std::chrono::steady_clock;
double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// What the frames of a window run cost: wall time, simulation (the scene
// frame) and the window's own drawing figures.
struct RunStats {
    long frames = 0;
    double wall_ms = 0, simulation_ms = 0, scene_ms = 0, widgets_ms = 0, draw_ms = 0;
    long draw_calls = 0, objects = 0;

    void add(double wall, double sim, const platform::FrameStats& f) {
        ++frames;
        wall_ms += wall;
        simulation_ms += sim;
        scene_ms += f.scene_ms;
        widgets_ms += f.widgets_ms;
        draw_ms += f.frame_ms;
        draw_calls += f.draw_calls;
        objects += f.scene_objects;
    }
    void merge(const RunStats& o) {
        frames += o.frames;
        wall_ms += o.wall_ms;
        simulation_ms += o.simulation_ms;
        scene_ms += o.scene_ms;
        widgets_ms += o.widgets_ms;
        draw_ms += o.draw_ms;
        draw_calls += o.draw_calls;
        objects += o.objects;
    }
    nlohmann::json json() const {
        const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
        return {{"frames", frames},
                {"fps", wall_ms > 0 ? 1000.0 * static_cast<double>(frames) / wall_ms : 0.0},
                {"draw_calls", static_cast<double>(draw_calls) / n},
                {"objects_drawn", static_cast<double>(objects) / n},
                {"simulation_ms", simulation_ms / n},
                {"scene_submit_ms", scene_ms / n},
                {"widgets_ms", widgets_ms / n},
                {"draw_total_ms", draw_ms / n},
                {"frame_ms", wall_ms / n}};
    }
    std::string line() const {
        const auto j = json();
        char buf[320];
        std::snprintf(buf, sizeof buf,
                      "stats: %ld frames, %.1f fps, %.0f draw calls, %.0f objects; per frame %.2f ms simulation, "
                      "%.2f ms scene submission, %.2f ms widgets, %.2f ms whole draw with present",
                      frames, j["fps"].get<double>(), j["draw_calls"].get<double>(), j["objects_drawn"].get<double>(),
                      j["simulation_ms"].get<double>(), j["scene_submit_ms"].get<double>(),
                      j["widgets_ms"].get<double>(), j["draw_total_ms"].get<double>());
        return buf;
    }
};

// A full-screen ad or the consent dialog is over the game.
bool ads_cover_game(platform::Engine& engine) {
    const platform::LocalAdSdk* ads = engine.local_ads();
    return ads && (ads->overlay().kind != platform::FullScreenKind::None ||
                   ads->consent_dialog() == platform::ConsentDialogState::Shown);
}

// One windowed frame: events, the scene frame, drawing. `dt` < 0 takes the
// real time since the last frame. False once the window was closed.
// With `hold_under_ads`, a full-screen ad or the consent dialog covers the
// game as another app would on a phone: the scene holds still (no frame, so
// racers do not run on while the player reads an ad) and only the ads run.
bool window_frame(platform::Engine& engine, platform::GameWindow& window, float dt, RunStats* stats,
                  bool hold_under_ads = false) {
    if (!window.poll(engine.scene(), engine.input())) return false;
    const auto t0 = Clock::now();
    if (dt < 0) dt = window.frame_seconds();
    if (hold_under_ads && ads_cover_game(engine)) {
        // The back key closes a full-screen ad, as on a phone (the dialog wants an answer).
        if (engine.input().back_went_down()) engine.local_ads()->close_overlay();
        engine.local_ads()->update(dt);
        engine.input().end_frame();
    } else {
        engine.frame(dt);
    }
    const auto t1 = Clock::now();
    window.draw(engine.scene());
    const auto t2 = Clock::now();
    if (stats) stats->add(ms_between(t0, t2), ms_between(t0, t1), window.last_frame_stats());
    return true;
}

// Drive commands that only a window has:
//   {"cmd":"stats","frames":N}      N frames at the fixed frame time, each drawn; the costs
//                                   ("as_player":true: held under ads like a player's window)
//   {"cmd":"tap","ref":"path:A/B"}  a click (or with "touch":true a finger) on the middle of a
//   {"cmd":"tap","x":X,"y":Y}       widget, or at a point in pixels, through the window's events
//   {"cmd":"tap","ad":"close"}      a button of the ads drawn over the game (see below)
//   {"cmd":"pointer","phase":"down"|"move"|"up","x":X,"y":Y}   one pointer event (holds, drags);
//                                   like tap it takes "ref" or "ad" instead of x, y, plus "dx", "dy"
//   {"cmd":"keyboard","key":"w","phase":"down"|"up"|"press"}  a key of the keyboard (press: down
//                                   and up in one poll); names as in input.h, and "f11"
//   {"cmd":"gamepad","x":X,"y":Y,"a":A,"b":B,"back":K}  a software gamepad's left stick (y up)
//                                   and buttons, held until the next gamepad command
// Taps, pointer, key and gamepad events are handled by the next poll, before the next frame.
nlohmann::json window_command(platform::Engine& engine, platform::GameWindow& window, const std::string& cmd,
                              const nlohmann::json& j) {
    using nlohmann::json;
    auto fail = [](const std::string& why) { return json{{"ok", false}, {"error", why}}; };
    if (!j.is_object()) return fail("a command is a JSON object");
    if (cmd == "stats") {
        long frames = 120;
        if (j.contains("frames")) {
            if (!j["frames"].is_number_integer() || j["frames"].get<long>() < 1 || j["frames"].get<long>() > 100000)
                return fail("'frames' must be a whole number from 1 to 100000");
            frames = j["frames"].get<long>();
        }
        // "as_player": frames as a player's window runs them (held under ads).
        const bool as_player = j.contains("as_player") && j["as_player"].is_boolean() && j["as_player"].get<bool>();
        RunStats stats;
        for (long i = 0; i < frames && !engine.failed(); ++i)
            window_frame(engine, window, engine.options().frame_dt, &stats, as_player);
        json out = stats.json();
        out["ok"] = true;
        out["width"] = window.width();
        out["height"] = window.height();
        out["quality"] = window.quality();
        out["fullscreen"] = window.fullscreen();
        return out;
    }
    if (cmd == "gamepad") {
        auto number = [&](const char* k) { return j.contains(k) && j[k].is_number() ? j[k].get<float>() : 0.0f; };
        auto flag = [&](const char* k) { return j.contains(k) && j[k].is_boolean() && j[k].get<bool>(); };
        if (!window.set_virtual_gamepad(number("x"), -number("y"), flag("a"), flag("b"), flag("back")))
            return fail("no gamepad could be attached");
        return {{"ok", true}};
    }
    if (cmd == "keyboard") {
        const std::string key = j.contains("key") && j["key"].is_string() ? j["key"].get<std::string>() : "";
        const std::string phase = j.contains("phase") && j["phase"].is_string() ? j["phase"].get<std::string>() : "press";
        if (phase != "down" && phase != "up" && phase != "press") return fail("'phase' must be down, up or press");
        if (phase != "up" && !window.queue_key(key, true)) return fail("no key named '" + key + "'");
        if (phase != "down" && !window.queue_key(key, false)) return fail("no key named '" + key + "'");
        return {{"ok", true}};
    }
    const bool touch = j.contains("touch") && j["touch"].is_boolean() && j["touch"].get<bool>();
    float x = 0, y = 0;
    if (j.contains("ad")) {
        // A part of the ad layer: "close" (the full-screen ad's close button),
        // "banner_close", "accept" or "decline" (the consent dialog).
        static const std::map<std::string, platform::AdPart> kParts = {
            {"close", platform::AdPart::FullScreenClose}, {"banner_close", platform::AdPart::BannerClose},
            {"accept", platform::AdPart::ConsentAccept}, {"decline", platform::AdPart::ConsentDecline}};
        const std::string name = j["ad"].is_string() ? j["ad"].get<std::string>() : "";
        const auto part = kParts.find(name);
        if (part == kParts.end()) return fail("'ad' must be close, banner_close, accept or decline");
        if (!engine.local_ads()) return fail("no local advertising SDK in this run");
        platform::AdLayer layer;
        layer.update(*engine.local_ads(), static_cast<float>(window.width()), static_cast<float>(window.height()));
        const auto& boxes = layer.boxes();
        const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.part == part->second; });
        if (it == boxes.end()) return fail("no '" + name + "' button of an ad on screen");
        x = it->rect.x + it->rect.w * 0.5f;
        y = it->rect.y + it->rect.h * 0.5f;
    } else if (j.contains("ref")) {
        const std::string ref = j["ref"].is_string() ? j["ref"].get<std::string>() : "";
        if (ref.rfind("path:", 0) != 0) return fail("'ref' must be path:A/B/C");
        const platform::SceneObject* target = engine.scene().find_path(ref.substr(5));
        if (!target) return fail("no object at '" + ref.substr(5) + "'");
        const auto boxes = platform::layout_widgets(engine.scene(), static_cast<float>(window.width()),
                                                    static_cast<float>(window.height()));
        const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.object == target; });
        if (it == boxes.end()) return fail("'" + ref.substr(5) + "' is not a widget on screen");
        x = it->rect.x + it->rect.w * 0.5f;
        y = it->rect.y + it->rect.h * 0.5f;
    } else if (j.contains("x") && j.contains("y") && j["x"].is_number() && j["y"].is_number()) {
        x = j["x"].get<float>();
        y = j["y"].get<float>();
    } else {
        return fail("give 'ref' or numbers 'x' and 'y'");
    }
    // "dx", "dy": pixels added to the point (a drag away from a widget's middle).
    if (j.contains("dx") && j["dx"].is_number()) x += j["dx"].get<float>();
    if (j.contains("dy") && j["dy"].is_number()) y += j["dy"].get<float>();
    using Phase = platform::GameWindow::PointerPhase;
    if (cmd == "tap") {
        window.queue_pointer(Phase::Down, x, y, touch);
        window.queue_pointer(Phase::Up, x, y, touch);
    } else {
        const std::string phase = j.contains("phase") && j["phase"].is_string() ? j["phase"].get<std::string>() : "";
        if (phase != "down" && phase != "move" && phase != "up") return fail("'phase' must be down, move or up");
        window.queue_pointer(phase == "down" ? Phase::Down : phase == "up" ? Phase::Up : Phase::Move, x, y, touch);
    }
    return {{"ok", true}, {"x", x}, {"y", y}};
}

int run_drive(platform::Engine& engine, platform::GameWindow* window) {
    platform::Driver driver(engine);
    // {"cmd":"autoplay","on":true,"mode":"win"|"fail"}: the robot player.
    driver.extension = [&engine](const std::string& cmd, const std::string& line, std::string* answer) {
        return autoplay::AutoplayBot::drive_command(engine.scene(), cmd, line, answer);
    };
    driver.ad_calls = [&engine] {
        return engine.local_ads() ? engine.local_ads()->take_calls() : std::vector<std::string>{};
    };
    if (window) {
        // A screenshot shows the scene as it is now: drawn afresh, no frame run.
        driver.screenshot = [&engine, window](const std::string& file, std::string* error) {
            window->poll(engine.scene(), engine.input());
            window->draw(engine.scene());
            if (window->screenshot(file)) return true;
            *error = "cannot write '" + file + "'";
            return false;
        };
        auto next = driver.extension;
        driver.extension = [&engine, window, next](const std::string& cmd, const std::string& line,
                                                   std::string* answer) {
            if (cmd != "stats" && cmd != "tap" && cmd != "pointer" && cmd != "keyboard" && cmd != "gamepad")
                return next && next(cmd, line, answer);
            *answer = window_command(engine, *window, cmd, nlohmann::json::parse(line, nullptr, false)).dump();
            return true;
        };
    }
    std::string line;
    while (!driver.quit_requested() && !engine.quit_requested() && std::getline(std::cin, line)) {
        if (line.empty()) continue;
        std::cout << driver.handle(line) << std::endl;
        // Keep the window answering its events and showing the current state.
        if (window && window->poll(engine.scene(), engine.input())) window->draw(engine.scene());
    }
    return 0;
}

int run_window(platform::Engine& engine, const Options& opt) {
    platform::WindowOptions wo;
    wo.title = "Ragdoll Rush";
    wo.width = opt.width;
    wo.height = opt.height;
    wo.fullscreen = opt.fullscreen;
    wo.vsync = opt.vsync && !opt.drive;
    wo.quality = std::clamp(engine.quality_level(), 0, 2);
    wo.log = &engine.log();
    if (const char* font = std::getenv("RAGDOLL_RUSH_FONT"); font && *font) wo.font_path = font;
    std::string error;
    auto window = platform::GameWindow::open(wo, &error);
    if (!window) {
        std::fprintf(stderr, "ragdoll-rush: %s (--headless runs without a window)\n", error.c_str());
        return 1;
    }
    // The window's preset follows the platform's render quality level, told
    // by the engine when it changes. The settings panel's selector only keeps
    // the player's choice under "current_Quality"; the level changes through
    // the game's own quality call (and --quality at start).
    engine.on_quality_changed = [w = window.get()](int level) { w->set_quality(std::clamp(level, 0, 2)); };
    struct Unhook {
        platform::Engine& e;
        ~Unhook() { e.on_quality_changed = nullptr; }
    } unhook{engine};
    if (opt.drive) return run_drive(engine, window.get());

    engine.open_pages = true;
    RunStats total, recent;
    long n = 0;
    while (!engine.quit_requested() && !engine.failed() && (!opt.frames || n < *opt.frames)) {
        // The robot player has nobody to close ads for it: it plays on under them.
        if (!window_frame(engine, *window, -1, opt.stats ? &recent : nullptr, /*hold_under_ads=*/!opt.autoplay)) break;
        ++n;
        if (opt.stats && recent.wall_ms >= 5000) {
            std::fprintf(stderr, "%s\n", recent.line().c_str());
            total.merge(recent);
            recent = {};
        }
    }
    if (opt.stats) {
        total.merge(recent);
        std::fprintf(stderr, "%s (whole run)\n", total.line().c_str());
    }
    return 0;
}

int run_headless(platform::Engine& engine, const Options& opt) {
    if (opt.drive) return run_drive(engine, nullptr);
    long n = 0;
    while (!engine.quit_requested() && !engine.failed() && (!opt.frames || n < *opt.frames)) {
        engine.frame();
        ++n;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (int code = parse(argc, argv, opt); code >= 0) return code;

    platform::ComponentRegistry registry;
    platform::register_engine_components(registry);
    game::register_game_components(registry);

    platform::EngineOptions eo;
    eo.asset_dir = game::default_asset_dir();
    eo.data_dir = opt.data_dir.empty() ? platform::default_data_dir("ragdoll-rush") : opt.data_dir;
    eo.seed = opt.seed;
    eo.echo_log = !opt.drive;
    platform::Engine engine(registry, eo);
    engine.set_quality_level(opt.quality, true);

    try {
        engine.load_scene_file(opt.scene_file.empty() ? engine.scene_path("Splash") : opt.scene_file);
    } catch (const platform::SceneFileError& e) {
        std::fprintf(stderr, "ragdoll-rush: %s\n", e.what());
        return 1;
    }

    if (opt.autoplay) autoplay::AutoplayBot::install(engine.scene()).enabled = true;

    const int code = opt.headless ? run_headless(engine, opt) : run_window(engine, opt);
    if (engine.failed()) {
        std::fprintf(stderr, "ragdoll-rush: %s\n", engine.failed()->what());
        return 1;
    }
    return code;
}
