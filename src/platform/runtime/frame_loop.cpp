/*
 * Runs the game frame by frame and measures what the frames cost. Both run() and the "stats"
 * command go through frame(), which polls the window, advances the engine, draws and adds the
 * timings to a RunStats. drive() polls and draws between lines instead, and leaves advancing the
 * engine to the commands. The window may be null, and the drawing steps are then skipped. The
 * functions given to the driver refer to the loop, engine and window, so these must outlive their
 * use.
 */
#include "platform/runtime/frame_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/scene.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/ui/ad_layer.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/ui/canvas_layout.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

// ---------------------------------------------------------------------------
// Statistics.

void RunStats::add(double wall, double simulation, const FrameStats& drawn) {
    // Only sums are kept here; per_frame() and fps() divide when a report is made.
    ++frames;
    wall_ms += wall;
    simulation_ms += simulation;
    scene_ms += drawn.scene_ms;
    widgets_ms += drawn.widgets_ms;
    widget_lists_ms += drawn.widget_lists_ms;
    widget_gl_ms += drawn.widget_gl_ms;
    draw_ms += drawn.frame_ms;
    draw_calls += drawn.draw_calls;
    objects += drawn.scene_objects;
    scene_scale_sum += drawn.scene_scale;
}

// Adding sums keeps the averages right, which averaging two rates would not: 10 frames in 100 ms
// and 10 in 300 ms merge to 20 in 400 ms, so 50 fps, not the mean of 100 and 33.
void RunStats::merge(const RunStats& o) {
    frames += o.frames;
    wall_ms += o.wall_ms;
    simulation_ms += o.simulation_ms;
    scene_ms += o.scene_ms;
    widgets_ms += o.widgets_ms;
    widget_lists_ms += o.widget_lists_ms;
    widget_gl_ms += o.widget_gl_ms;
    draw_ms += o.draw_ms;
    draw_calls += o.draw_calls;
    objects += o.objects;
    scene_scale_sum += o.scene_scale_sum;
}

double RunStats::fps() const { return wall_ms > 0 ? 1000.0 * static_cast<double>(frames) / wall_ms : 0.0; }

double RunStats::per_frame(double total) const {
    return total / (frames > 0 ? static_cast<double>(frames) : 1.0);
}

// Apart from the frame count and the rate, the figures are averages per frame. "frame_ms" is the
// wall time of engine and drawing together, while "draw_total_ms" is the window's own figure.
void RunStats::answer(DriveAnswer& a) const {
    a.set("frames", frames)
        .set("fps", fps())
        .set("draw_calls", per_frame(static_cast<double>(draw_calls)))
        .set("objects_drawn", per_frame(static_cast<double>(objects)))
        .set("simulation_ms", per_frame(simulation_ms))
        .set("scene_submit_ms", per_frame(scene_ms))
        .set("widgets_ms", per_frame(widgets_ms))
        .set("widget_lists_ms", per_frame(widget_lists_ms))
        .set("widget_gl_ms", per_frame(widget_gl_ms))
        .set("draw_total_ms", per_frame(draw_ms))
        .set("frame_ms", per_frame(wall_ms))
        .set("scene_scale", per_frame(scene_scale_sum));
}

std::string RunStats::line() const {
    char buf[320];
    // snprintf stops at the buffer's size and still ends the string, so an overlong line would be
    // cut, not overrun.
    std::snprintf(buf, sizeof buf,
                  "stats: %ld frames, %.1f fps, %.0f draw calls, %.0f objects; per frame %.2f ms simulation, "
                  "%.2f ms scene submission, %.2f ms widgets, %.2f ms whole draw with present",
                  frames, fps(), per_frame(static_cast<double>(draw_calls)), per_frame(static_cast<double>(objects)),
                  per_frame(simulation_ms), per_frame(scene_ms), per_frame(widgets_ms), per_frame(draw_ms));
    return buf;
}

// ---------------------------------------------------------------------------
// The loop.

bool ads_cover_game(Engine& engine) {
    // A run without the local SDK gives null here and counts as not covered.
    const LocalAdSdk* ads = engine.local_ads();
    return ads && (ads->overlay().kind != FullScreenKind::None ||
                   ads->consent_dialog() == ConsentDialogState::Shown);
}

FrameLoop::FrameLoop(Engine& engine, WindowFace* window) : engine_(engine), window_(window) {
    // The window's preset follows the platform's render quality level, told
    // by the engine when it changes (the game's quality call, and --quality
    // at start); the settings panel only keeps the player's choice.
    if (window_) engine_.on_quality_changed = [w = window_](int level) { w->set_quality(std::clamp(level, 0, 2)); };
}

FrameLoop::~FrameLoop() {
    // The handler holds a raw window pointer, so it must not outlive the loop. A loop without a
    // window installed none and leaves the engine's handler alone.
    if (window_) engine_.on_quality_changed = nullptr;
}

bool FrameLoop::poll() {
    if (!window_) return true;
    if (!window_->poll(engine_.input())) return false;
    // Read after the events, so that a size changed by them reaches the engine before its next
    // input step.
    engine_.set_screen(window_->screen());
    return true;
}

bool FrameLoop::frame(float dt, UnderAds under_ads, RunStats* stats) {
    if (!poll()) return false;
    // The clock starts after poll(), so event handling is in neither figure. If the engine takes 4
    // ms and the drawing 6 ms, simulation is 4 and wall is 10.
    const auto t0 = Clock::now();
    if (dt < 0) dt = window_ ? window_->frame_seconds() : engine_.options().frame_dt;
    if (under_ads == UnderAds::Hold && ads_cover_game(engine_)) engine_.hold_frame(dt);
    else engine_.frame(dt);
    const auto t1 = Clock::now();
    if (window_) window_->draw(engine_.view());
    const auto t2 = Clock::now();
    if (stats) stats->add(ms_between(t0, t2), ms_between(t0, t1), window_ ? window_->last_frame_stats() : FrameStats{});
    return true;
}

void FrameLoop::run(const RunOptions& options) {
    RunStats total, recent;
    // With nowhere to report, frame() gets null and adds up nothing.
    RunStats* counted = options.stats_to ? &recent : nullptr;
    long n = 0;
    // Checked before each frame, so a limit of 0 runs none and an unset limit never stops the
    // loop.
    while (!engine_.quit_requested() && !engine_.failed() && (!options.frames || n < *options.frames)) {
        if (!frame(-1.0f, options.under_ads, counted)) break;
        ++n;
        // `recent` starts afresh after each report. With 10 ms frames, a run of 12 s of wall time
        // reports at 5 s and 10 s; the last 2 s reach only the total, through the merge after the
        // loop.
        if (options.stats_to && recent.wall_ms >= 5000) {
            *options.stats_to << recent.line() << '\n' << std::flush;
            total.merge(recent);
            recent = {};
        }
    }
    if (options.stats_to) {
        total.merge(recent);
        *options.stats_to << total.line() << " (whole run)\n" << std::flush;
    }
}

void FrameLoop::drive(Driver& driver, std::istream& in, std::ostream& out) {
    std::string line;
    // Checked before the next read, so the line that asks to quit still gets its answer. Each
    // answer is flushed by std::endl, so a program waiting for it before sending more does not
    // stall.
    while (!driver.quit_requested() && !engine_.quit_requested()) {
        const DriveLineRead read = read_drive_line(in, line);
        if (read == DriveLineRead::End) break;
        if (read == DriveLineRead::TooLong) {
            out << driver.refusal("a drive line is at most " + std::to_string(kMaxDriveLineBytes) +
                                  " bytes; a longer one was skipped")
                << std::endl;
            continue;
        }
        if (read == DriveLineRead::Unended) {
            // A command cut off by the end of the input is not run.
            out << driver.refusal("the input ended in the middle of a line (no newline): it was not run") << std::endl;
            break;
        }
        // An empty line gets no answer at all, so a sender must not wait for one.
        if (line.empty()) continue;
        out << driver.handle(line) << std::endl;
        // Once poll() reports the window closed, drawing is skipped but lines are still answered.
        if (window_ && poll()) window_->draw(engine_.view());
    }
}

// ---------------------------------------------------------------------------
// Drive commands.

namespace {

void stats_command(FrameLoop& loop, WindowFace& window, const DriveArgs& args, DriveAnswer& answer) {
    Engine& engine = loop.engine();
    long frames = 120;
    if (args.has("frames")) {
        const auto n = args.integer("frames");
        // Checked before any frame runs, so a refused count leaves the game where it was.
        if (!n || *n < 1 || *n > 100000) return answer.fail("'frames' must be a whole number from 1 to 100000");
        frames = static_cast<long>(*n);
    }
    // "as_player": frames as a player's window runs them (held under ads).
    const UnderAds under_ads = args.flag("as_player").value_or(false) ? UnderAds::Hold : UnderAds::RunOn;
    RunStats stats;
    // The fixed frame time makes the game time passed independent of drawing speed: 120 frames of
    // 1/60 s are 2 s. An engine failure ends the loop early, and the answer's "frames" then shows
    // how many were counted.
    for (long i = 0; i < frames && !engine.failed(); ++i) loop.frame(engine.options().frame_dt, under_ads, &stats);
    stats.answer(answer);
    const Screen screen = window.screen();
    answer.set("width", static_cast<int>(screen.w))
        .set("height", static_cast<int>(screen.h))
        .set("quality", window.quality())
        .set("fullscreen", window.fullscreen());
}

// What a player does to the ads over the game, without a window: the same
// answers as the window's buttons of the ads give.
void ad_command(Engine& engine, const DriveArgs& args, DriveAnswer& answer) {
    LocalAdSdk* ads = engine.local_ads();
    if (!ads) return answer.fail("no local advertising SDK in this run");
    // A missing "press" becomes the empty string, which matches no branch and gets the list of
    // valid words.
    const std::string press = args.text("press").value_or("");
    if (press == "close") {
        if (!ads->close_overlay()) return answer.fail("no full-screen ad on screen");
    } else if (press == "watch") {
        if (!ads->complete_rewarded()) return answer.fail("no rewarded ad on screen");
    } else if (press == "accept" || press == "decline") {
        if (!ads->answer_consent_dialog(press == "accept")) return answer.fail("no consent question on screen");
    } else {
        return answer.fail("'press' must be close, watch, accept or decline");
    }
}

}  // namespace

void FrameLoop::add_drive_commands(Driver& driver) {
    Engine& engine = engine_;
    // The SDK is looked up at each call, not captured, and a run without one answers with an empty
    // list.
    driver.ad_calls = [&engine] {
        return engine.local_ads() ? engine.local_ads()->take_calls() : std::vector<std::string>{};
    };
    driver.add_command("ad", [&engine](const DriveArgs& a, DriveAnswer& r) { ad_command(engine, a, r); });
    // Without a window the driver's screenshot function stays unset and "stats" is not added.
    if (!window_) return;
    WindowFace& window = *window_;
    // A screenshot shows the scene as it is now: drawn afresh, no frame run.
    driver.screenshot = [this, &window](int fd, std::string* error) {
        poll();
        // Must come before the draw, since it concerns the next picture, the one screenshot() then
        // writes to `fd`. The poll() above has already given the engine the current screen.
        window.keep_next_picture();
        window.draw(engine_.view());
        if (window.screenshot(fd)) return true;
        *error = "the window's picture could not be read or written";
        return false;
    };
    driver.add_command("stats", [this, &window](const DriveArgs& a, DriveAnswer& r) { stats_command(*this, window, a, r); });
}

}  // namespace platform
