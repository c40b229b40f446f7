// The running game's frame loop. One frame is: the window's events queued
// (when there is a window), the engine frame with its input step (or, while an
// ad covers the game and the frame holds under ads, the held frame), the
// drawing and what it all cost. A player's window, the drive protocol and
// headless tests run this same loop; without a window a frame is the engine
// frame alone, at the fixed frame time.
//
//   platform::FrameLoop loop(engine, window.get());   // any WindowFace, or null
//   platform::FrameLoop::RunOptions run;
//   run.under_ads = platform::UnderAds::Hold;          // a player's window
//   loop.run(run);
//
//   platform::Driver driver(engine);                  // or: driven by lines
//   loop.add_drive_commands(driver);
//   loop.drive(driver, std::cin, std::cout);
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "platform/runtime/window_face.h"

namespace platform {

class Driver;
class DriveAnswer;
class Engine;

// What frames cost: wall time, the engine frame (simulation) and the
// window's own drawing figures (zero without a window).
struct RunStats {
    long frames = 0;
    double wall_ms = 0, simulation_ms = 0, scene_ms = 0, widgets_ms = 0, draw_ms = 0;
    double widget_lists_ms = 0, widget_gl_ms = 0;  // the widgets' time split (FrameStats)
    long draw_calls = 0, objects = 0;
    double scene_scale_sum = 0;  // the frames' 3D scene scales, added up

    void add(double wall, double simulation, const FrameStats& drawn);
    void merge(const RunStats& other);
    // Frames per second of wall time; 0 before any time has passed.
    double fps() const;
    // `total` over the frames counted (over 1 before the first).
    double per_frame(double total) const;
    // The figures as the "stats" drive command answers them.
    void answer(DriveAnswer& answer) const;
    // One line for a person: "stats: N frames, F fps, ...".
    std::string line() const;
};

// A full-screen ad or the consent dialog of the local ad SDK is over the game.
bool ads_cover_game(Engine& engine);

// What a frame does while an ad covers the game.
enum class UnderAds {
    RunOn,  // the scene runs on under it (the robot player, scripted runs)
    // As on a phone, where the ad is another app over the game: the scene
    // holds still (racers do not run on while the player reads an ad), only
    // the ads run, and the back key closes a full-screen ad (the consent
    // dialog wants an answer).
    Hold,
};

class FrameLoop {
public:
    // `window` may be null; not owned. With a window, its quality preset
    // follows the engine's render quality level while the loop lives.
    explicit FrameLoop(Engine& engine, WindowFace* window = nullptr);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    Engine& engine() { return engine_; }
    WindowFace* window() { return window_; }

    // One frame of `dt` seconds; dt < 0 takes the real time since the last
    // frame with a window, the engine's fixed frame time without one. The
    // costs are added to `stats` when given. False once the window was closed.
    bool frame(float dt = -1.0f, UnderAds under_ads = UnderAds::RunOn, RunStats* stats = nullptr);

    struct RunOptions {
        std::optional<long> frames;  // stop after this many
        UnderAds under_ads = UnderAds::RunOn;
        std::ostream* stats_to = nullptr;  // the costs every 5 s of wall time and for the whole run
    };
    // Frames until the game quits or fails, the window closes or
    // `options.frames` have run.
    void run(const RunOptions& options);

    // Gives `driver` what this loop has: the local ad SDK's calls, the
    // player's answers to its ads, and, with a window, screenshots and:
    //   {"cmd":"ad","press":"close"|"watch"|"accept"|"decline"}   closes the full-screen ad,
    //                                   watches the rewarded one to its end, or answers the
    //                                   consent question (with or without a window)
    //   {"cmd":"stats","frames":N}      N frames at the fixed frame time, each drawn; the costs
    //                                   ("as_player":true: held under ads like a player's window)
    // The window adds its own device commands (game_window.h).
    void add_drive_commands(Driver& driver);

    // Answers the lines of `in` on `out` until the driver or the game quits
    // or the lines end; with a window, it keeps answering its events and
    // showing the current state between lines (no frame is run).
    void drive(Driver& driver, std::istream& in, std::ostream& out);

private:
    // The window's events queued for the next frame and its screen given to
    // the engine; false once the window was closed. True without a window.
    bool poll();

    Engine& engine_;
    WindowFace* window_;
};

}  // namespace platform
