// Ragdoll Rush: the executable.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "game/game_components.h"
#include "platform/class_info.h"
#include "platform/drive.h"
#include "platform/engine.h"
#include "platform/engine_components.h"
#include "platform/local_ad_sdk.h"
#include "platform/saved_keys.h"
#include "platform/scene.h"
#include "platform/scene_file.h"

namespace {

const char* kUsage =
    "usage: ragdoll-rush [options]\n"
    "  --headless       no window; frames at a fixed frame time (1/60 s)\n"
    "  --drive          read automation commands (JSON lines) on standard input\n"
    "  --data-dir DIR   where saved keys are kept (default $XDG_DATA_HOME/ragdoll-rush)\n"
    "  --seed N         seed of the random generator (default 1)\n"
    "  --scene FILE     start from this scene file instead of the splash scene\n"
    "  --frames N       run N frames, then exit\n"
    "  --help           this text\n";

struct Options {
    bool headless = false;
    bool drive = false;
    std::string data_dir;
    std::uint64_t seed = 1;
    std::string scene_file;
    std::optional<long> frames;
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
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--drive") {
            o.drive = true;
        } else if (a == "--data-dir") {
            const char* v = value("a folder");
            if (!v) return 2;
            o.data_dir = v;
        } else if (a == "--seed") {
            const char* v = value("a number");
            long long n = 0;
            if (!v || !parse_number(v, n) || n < 0) {
                std::fprintf(stderr, "ragdoll-rush: --seed needs a whole number\n");
                return 2;
            }
            o.seed = static_cast<std::uint64_t>(n);
        } else if (a == "--scene") {
            const char* v = value("a scene file");
            if (!v) return 2;
            o.scene_file = v;
        } else if (a == "--frames") {
            const char* v = value("a number");
            long long n = 0;
            if (!v || !parse_number(v, n) || n < 0) {
                std::fprintf(stderr, "ragdoll-rush: --frames needs a whole number\n");
                return 2;
            }
            o.frames = static_cast<long>(n);
        } else {
            std::fprintf(stderr, "ragdoll-rush: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    return -1;
}

std::string asset_dir() {
    if (const char* env = std::getenv("RAGDOLL_RUSH_ASSETS"); env && *env) return env;
    return RR_ASSET_DIR;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (int code = parse(argc, argv, opt); code >= 0) return code;

    platform::ComponentRegistry registry;
    platform::register_engine_components(registry);
    game::register_game_components(registry);

    platform::EngineOptions eo;
    eo.asset_dir = asset_dir();
    eo.data_dir = opt.data_dir.empty() ? platform::default_data_dir("ragdoll-rush") : opt.data_dir;
    eo.seed = opt.seed;
    eo.echo_log = !opt.drive;
    platform::Engine engine(registry, eo);

    try {
        engine.load_scene_file(opt.scene_file.empty() ? engine.scene_path("Splash") : opt.scene_file);
    } catch (const platform::SceneFileError& e) {
        std::fprintf(stderr, "ragdoll-rush: %s\n", e.what());
        return 1;
    }

    if (opt.drive) {
        platform::Driver driver(engine);
        driver.ad_calls = [&engine] {
            return engine.local_ads() ? engine.local_ads()->take_calls() : std::vector<std::string>{};
        };
        std::string line;
        while (!driver.quit_requested() && !engine.quit_requested() && std::getline(std::cin, line)) {
            if (line.empty()) continue;
            std::cout << driver.handle(line) << std::endl;
        }
    } else {
        long n = 0;
        while (!engine.quit_requested() && !engine.failed() && (!opt.frames || n < *opt.frames)) {
            engine.frame();
            ++n;
        }
    }
    if (engine.failed()) {
        std::fprintf(stderr, "ragdoll-rush: %s\n", engine.failed()->what());
        return 1;
    }
    return 0;
}
