// Ragdoll Rush: the executable. A window by default; --headless runs the same
// frames at a fixed frame time with no window, sound or GPU. Here are only
// the options and the wiring: the game starts as game::Game, the host
// adds the window and runs the frame loop (frame_loop.h) or the drive
// protocol (drive.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "autoplay/Skill.h"
#include "game/game.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/frame_loop.h"
#include "platform/window/game_window.h"
#include "platform/services/saved_keys.h"

namespace {

// Goes to standard output for --help and to standard error with most complaints about the command
// line. The option names, defaults and ranges in it are plain text, so a change in Options or
// parse() has to be repeated here by hand.
const char* kUsage =
    "usage: ragdoll-rush [options]\n"
    "  --headless       no window; frames at a fixed frame time (1/60 s)\n"
    "  --drive          read automation commands (JSON lines) on standard input\n"
    "  --data-dir DIR   where saved keys are kept (default $XDG_DATA_HOME/ragdoll-rush)\n"
    "  --shots-dir DIR  where the drive's screenshots are written (default the data folder)\n"
    "  --seed N         seed of the random generator (default 1)\n"
    "  --scene FILE     start from this scene file instead of the splash scene (a file that needs\n"
    "                   what the splash keeps, as GamePlay.json its ad service, gets that first)\n"
    "  --frames N       run N frames, then exit\n"
    "  --challenge FILE a friend's run to race (a file \"Challenge a friend\" wrote): offered on the\n"
    "                   main menu once its course is open\n"
    "  --autoplay[=SKILL]\n"
    "                   a robot plays every course that starts, at SKILL: expert (the default,\n"
    "                   the robot at its best), casual or novice\n"
    "  --width W        window width in screen units (default 1280)\n"
    "  --height H       window height in screen units (default 720; e.g. 720 x 1280 upright)\n"
    "  --fullscreen     start in fullscreen (F11 or alt+enter toggles it)\n"
    "  --no-vsync       do not wait for the display's refresh\n"
    "  --quality Q      render quality preset to start with: 0 low, 1 medium, 2 high (default: the\n"
    "                   choice saved in the settings, high on a fresh install)\n"
    "  --render-scale S the 3D scene's share of the window's width and height, 0.1 to 1, or auto\n"
    "                   (default: chosen each second from the frame time; the interface is always\n"
    "                   drawn at full resolution)\n"
    "  --stats          print frame rate, draw calls and CPU time per frame on standard error\n"
    "  --help           this text\n";

// The initial values are what holds for an option that is not given. parse() overwrites them from
// left to right, so when an option is repeated the last one wins.
struct Options {
    bool headless = false;
    bool drive = false;
    std::string data_dir;
    std::string shots_dir;
    std::uint64_t seed = 1;
    std::string scene_file;
    std::string challenge_file;
    // Empty when --frames is absent, which keeps that apart from an explicit --frames 0.
    std::optional<long> frames;
    const autoplay::Skill* autoplay = nullptr;  // the robot's skill; null: no robot
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool stats = false;
    std::optional<int> quality;  // empty: the saved quality choice
    float render_scale = 0;      // 0: auto
};

// True only if the whole text is one decimal number: "12" passes, "12x" leaves end on the x, and
// "" or "abc" leave end at text. out is written in every case, so read it only after true.
bool parse_number(const char* text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end && *end == '\0' && end != text;
}

// The skill --autoplay=SKILL names, or null (reported).
const autoplay::Skill* autoplay_skill(const std::string& name) {
    // The pointer is kept in Options and read again in main(), so the skill has to outlive the
    // parsing; nothing here owns or frees it.
    const autoplay::Skill* skill = autoplay::Skill::named(name);
    if (!skill)
        std::fprintf(stderr, "ragdoll-rush: --autoplay's skill must be one of %s, not \"%s\"\n%s",
                     autoplay::Skill::names().c_str(), name.c_str(), kUsage);
    return skill;
}

// The scene scale after --render-scale, or empty (reported).
std::optional<float> render_scale(const char* text) {
    const std::optional<float> scale = game::parse_scene_scale(text);
    if (!scale) std::fprintf(stderr, "ragdoll-rush: --render-scale needs a number from 0.1 to 1 or auto, not '%s'\n", text);
    return scale;
}

// The options followed by a folder's or a file's name, and where each goes.
struct TextOption {
    const char* name;
    const char* what;
    // A pointer to a member of Options, which lets a single branch of parse() store the value of
    // every option in the table through o.*(t->field).
    std::string Options::*field;
};
// A further option that takes a text needs a string field in Options and a row here, with no new
// branch in parse().
constexpr TextOption kTextOptions[] = {
    {"--data-dir", "a folder", &Options::data_dir},
    {"--shots-dir", "a folder", &Options::shots_dir},
    {"--scene", "a scene file", &Options::scene_file},
    {"--challenge", "a run file", &Options::challenge_file},
};

// The whole argument has to match, so "--scene=x.json" is not found here and ends as an unknown
// option. Null only means that parse() should try its other branches.
const TextOption* text_option(const std::string& a) {
    for (const TextOption& t : kTextOptions)
        if (a == t.name) return &t;
    return nullptr;
}

// Returns the exit code to stop with, or -1 to go on.
int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop's own ++i then
        // steps past it. Call it once per option, since each call consumes one more argument. The
        // text is taken as it stands, even with a leading dash, which is how "--seed -5" gets as
        // far as the range check.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ragdoll-rush: %s needs %s\n%s", a.c_str(), what, kUsage);
                return nullptr;
            }
            return argv[++i];
        };
        // A whole number in [lo, hi] after the option, or nullopt (reported).
        auto number = [&](long long lo, long long hi) -> std::optional<long long> {
            // A missing value has already been reported by value(), so the empty result below adds
            // no second message.
            const char* v = value("a number");
            long long n = 0;
            if (!v) return std::nullopt;
            // The parse comes first because n means something only once it succeeds. Both limits
            // are allowed: --width 64 passes, --width 63 is refused.
            if (!parse_number(v, n) || n < lo || n > hi) {
                std::fprintf(stderr, "ragdoll-rush: %s needs a whole number from %lld to %lld\n", a.c_str(), lo, hi);
                return std::nullopt;
            }
            return n;
        };
        if (const TextOption* t = text_option(a)) {
            const char* v = value(t->what);
            if (!v) return 2;
            o.*(t->field) = v;
        } else if (a == "--help" || a == "-h") {
            // Stops at once with code 0, so arguments after --help are not looked at, while a bad
            // one before it has already returned 2.
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--drive") {
            o.drive = true;
        } else if (a == "--autoplay") {
            // The bare form does not consume the next argument: in "--autoplay novice" the second
            // word is read as an option of its own and refused. A skill has to be joined with "=".
            o.autoplay = &autoplay::Skill::expert();
        } else if (a.rfind("--autoplay=", 0) == 0) {
            o.autoplay = autoplay_skill(a.substr(std::strlen("--autoplay=")));
            if (!o.autoplay) return 2;
        } else if (a == "--seed") {
            // The lower limit of 0 is what lets the cast to unsigned keep the value unchanged.
            auto n = number(0, INT64_MAX);
            if (!n) return 2;
            o.seed = static_cast<std::uint64_t>(*n);
        } else if (a == "--frames") {
            // The limit fits a 32-bit long, so the cast below loses nothing on platforms where
            // long is that narrow.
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
        } else if (a == "--render-scale") {
            const char* v = value("a share from 0.1 to 1, or auto");
            // Either failure has been reported by the time scale is empty, by value() for a
            // missing argument or by render_scale() for a bad one.
            const std::optional<float> scale = v ? render_scale(v) : std::nullopt;
            if (!scale) return 2;
            o.render_scale = *scale;
        } else if (a == "--stats") {
            o.stats = true;
        } else {
            std::fprintf(stderr, "ragdoll-rush: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // Exit codes are 0 or more, so a negative value can stand for "go on"; main() tests for code
    // >= 0.
    return -1;
}

// Opens the window; null (reported) when there is none to open.
std::unique_ptr<platform::GameWindow> open_window(platform::Engine& engine, const Options& opt) {
    platform::WindowOptions wo;
    wo.title = "Ragdoll Rush";
    wo.width = opt.width;
    wo.height = opt.height;
    wo.fullscreen = opt.fullscreen;
    // Under --drive the window does not wait for the display, whether or not --no-vsync was given.
    wo.vsync = opt.vsync && !opt.drive;
    // Read from the engine rather than from opt.quality, which is empty when the option was not
    // given. The clamp keeps the level within the three presets, so 3 would become 2.
    wo.quality = std::clamp(engine.quality_level(), 0, 2);
    wo.scene_scale = opt.render_scale;
    wo.log = &engine.log();
    // A variable that is set but empty counts as not set, and the window keeps its default font
    // path.
    if (const char* font = std::getenv("RAGDOLL_RUSH_FONT"); font && *font) wo.font_path = font;
    std::string error;
    auto window = platform::GameWindow::open(wo, &error);
    if (!window) std::fprintf(stderr, "ragdoll-rush: %s (--headless runs without a window)\n", error.c_str());
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (int code = parse(argc, argv, opt); code >= 0) return code;

    game::GameOptions go;
    go.seed = opt.seed;
    go.data_dir = opt.data_dir.empty() ? platform::default_data_dir("ragdoll-rush") : opt.data_dir;
    go.scene_file = opt.scene_file;
    go.challenge_file = opt.challenge_file;
    // Off under --drive, where standard output carries the protocol's answers.
    go.echo_log = !opt.drive;
    go.quality_level = opt.quality;
    // Declared before the window and the loop, so it is destroyed after them; both work on the
    // engine that is reached through it.
    std::unique_ptr<game::Game> game;
    try {
        game = std::make_unique<game::Game>(go);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ragdoll-rush: %s\n", e.what());
        return 1;
    }
    platform::Engine& engine = game->engine();
    if (opt.autoplay) game->start_autoplay(*opt.autoplay);

    std::unique_ptr<platform::GameWindow> window;
    // With --headless the test stops at its first half and window stays null, which the code below
    // takes to mean no window. A failed open has already printed its reason.
    if (!opt.headless && !(window = open_window(engine, opt))) return 1;
    // The window's vibration (a gamepad's rumble) until the window closes.
    if (window) engine.set_haptics(&window->haptics());
    platform::FrameLoop loop(engine, window.get());
    // The loop, the window if there is one, and the game each add their commands before the first
    // line is read from standard input. --frames and --stats are used only in the other branch.
    if (opt.drive) {
        platform::Driver driver(engine);
        // Falls back to go.data_dir, not opt.data_dir, because the latter is empty when the
        // default folder is in use.
        driver.shots_dir = opt.shots_dir.empty() ? go.data_dir : opt.shots_dir;
        loop.add_drive_commands(driver);
        if (window) window->add_drive_commands(driver);
        game->add_drive_commands(driver);
        loop.drive(driver, std::cin, std::cout);
    } else {
        platform::FrameLoop::RunOptions run;
        run.frames = opt.frames;
        if (window) {
            engine.open_pages = true;
            // A player's window holds the game under ads; the robot player has
            // nobody to close them for it and plays on under them.
            run.under_ads = opt.autoplay ? platform::UnderAds::RunOn : platform::UnderAds::Hold;
            if (opt.stats) run.stats_to = &std::cerr;
        }
        loop.run(run);
    }
    // The haptics belong to the window, which is destroyed before the game and its engine when
    // main() returns, so the engine must let go of them first.
    engine.set_haptics(nullptr);
    // A failure during the run is kept by the engine and looked up here, after the loop has
    // returned, to turn it into a message and exit code 1.
    if (engine.failed()) {
        std::fprintf(stderr, "ragdoll-rush: %s\n", engine.failed()->what());
        return 1;
    }
    return 0;
}
