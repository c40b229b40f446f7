// The game as it starts on a device, without a window: every component class
// registered, the engine with its services (saved keys in memory unless a
// data folder is given), the splash scene loaded. The executable, the tests
// and the benchmarks all start the game through it.
//
//   game::HeadlessGame game({.seed = 1});
//   game.boot_to_gameplay();      // the splash's wait cut short: "GamePlay" loads
//   game.start_course(3);         // course 3 (1..10) from its card, fly-over skipped
//   game.frames(600);
//
// Errors in the shipped scenes throw std::runtime_error naming the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/class_info.h"
#include "platform/host/engine.h"

namespace platform {
class Scene;
}

namespace game {

struct HeadlessGameOptions {
    std::uint64_t seed = 1;
    std::string data_dir;     // empty: saved keys in memory only
    std::string asset_dir;    // empty: the assets this build was made with
    std::string scene_file;   // empty: the splash scene
    bool echo_log = false;    // also print the debug log on standard error
};

// The assets folder: $RAGDOLL_RUSH_ASSETS, or the one this build was made with.
std::string default_asset_dir();

class HeadlessGame {
public:
    explicit HeadlessGame(const HeadlessGameOptions& options = {});
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    platform::Engine& engine() { return *engine_; }
    platform::Scene& scene();

    // Loads "GamePlay" now, as the splash would after its wait, and runs frames
    // until it is built. Returns the seconds it took.
    double boot_to_gameplay();
    // Starts course `number` (1..10) as its card would, with every course
    // open and the first character, skips the fly-over and, when asked, lets
    // the autoplay bot race it.
    void start_course(int number, bool autoplay = true);
    // Runs `n` frames at the fixed frame time (fewer if a scene load fails).
    void frames(int n);
    // A result panel ("You win!" or "Try again") shows.
    bool result_shown() const;
    bool won() const;

private:
    platform::ComponentRegistry registry_;
    std::unique_ptr<platform::Engine> engine_;
};

}  // namespace game
