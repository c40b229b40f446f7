// The game as it starts on a device, before any window: every component
// class registered, the engine with its services (saved keys in memory unless
// a data folder is given), the splash scene loaded. The executable (which
// adds the window and the frame loop), the web page, the navigation baker,
// the tests and the benchmarks all start the game through it.
//
//   game::Game game({.seed = 1});
//   game.boot_to_gameplay();      // the splash's wait cut short: "GamePlay" loads
//   game.start_course(3);         // course 3 (1..10) from its card, fly-over skipped
//   game.frames(600);
//
// Errors in the shipped scenes throw std::runtime_error naming the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "autoplay/Skill.h"
#include "platform/core/class_info.h"
#include "platform/runtime/engine.h"

namespace platform {
class Driver;
class Scene;
}

namespace game {

struct GameOptions {
    std::uint64_t seed = 1;
    std::string data_dir;     // empty: saved keys in memory only
    std::string asset_dir;    // empty: the assets this build was made with
    // Empty: the splash scene. A file that needs what the splash keeps for
    // the next scene ("GamePlay" binds to its ad service) gets that first.
    std::string scene_file;
    bool echo_log = false;    // also print the debug log on standard error
    // The render quality level it starts with (before the scene loads); empty:
    // the level of the saved quality choice ("current_Quality").
    std::optional<int> quality_level;
    // False: nothing is loaded until start() (a test writes saved keys first,
    // as a player's earlier runs would have).
    bool start_now = true;
    // A friend's run to offer once "GamePlay" is built (see play::Friend_ghost):
    // the text of a run link (what follows "?run="), or a file that holds one
    // (the desktop's --challenge FILE; a whole link pasted in it works too).
    // With a data folder, "Challenge a friend" writes its run beside the saves.
    std::string challenge_text;
    std::string challenge_file;
};

// The assets folder: $RAGDOLL_RUSH_ASSETS, or the one this build was made with.
std::string default_asset_dir();

// The 3D scene scale as the command line and the page's address give it:
// "auto" (0: chosen from the frame time) or a share from 0.1 to 1; empty for
// anything else.
std::optional<float> parse_scene_scale(const std::string& text);

class Game {
public:
    explicit Game(const GameOptions& options = {});
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    platform::Engine& engine() { return *engine_; }
    // Loads the first scene (the splash, or `scene_file`) with the saved
    // quality choice of now; the constructor does it unless told not to.
    // Errors in the shipped scenes throw std::runtime_error naming the file.
    void start();
    platform::Scene& scene();

    // Runs the splash's first frame, then loads "GamePlay" as the splash would
    // after its wait (load_gameplay). Returns the seconds the load took.
    double boot_to_gameplay();
    // Loads "GamePlay" now and runs frames until it is built; again from
    // GamePlay, a fresh one. Returns the seconds it took.
    double load_gameplay();
    // Runs frames as a player's start does, the splash's own wait included,
    // until "GamePlay" is built (at most `max_frames`).
    void wait_for_gameplay(int max_frames = 60 * 20);
    // Starts course `number` (1..10) as its card would, with every course
    // open and the first character, skips the fly-over and, when asked, lets
    // the autoplay bot race it.
    void start_course(int number, bool autoplay = true);
    // The autoplay bot plays every course that starts from now on, at
    // `skill` (autoplay::Skill::named turns a name into one).
    void start_autoplay(const autoplay::Skill& skill = autoplay::Skill::expert());
    // Adds the game's own drive commands to `driver`:
    //   {"cmd":"autoplay","on":true,"mode":"win"|"fail","skill":"expert"|"casual"|"novice",
    //    "skip_intro":true}
    //   the robot player (every key optional; the answer tells its state).
    //   {"cmd":"wallet"} or {"cmd":"wallet","earn":N}
    //   the wallet's "balance", the number its labels "shown" and whether it is
    //   "counting" up; with "earn" it first earns N stars (1 to the cap).
    //   {"cmd":"challenge"}
    //   the friend's run: the main menu's offer, whether it is raced, the
    //   race's label and result line, the last shared run and what was said.
    void add_drive_commands(platform::Driver& driver);
    // Runs `n` frames at the fixed frame time (fewer if a scene load fails).
    void frames(int n);
    // A result panel ("You win!" or "Try again") shows.
    bool result_shown() const;
    bool won() const;

private:
    void start_from_file(const std::string& file);

    GameOptions options_;

    platform::ComponentRegistry registry_;
    std::unique_ptr<platform::Engine> engine_;
};

}  // namespace game
