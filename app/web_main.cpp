// Ragdoll Rush in a web page: the same game as the desktop executable
// (main.cpp), started the page's way. The saved keys' folder is read from the
// browser's storage first; then the game starts as game::Game, the
// window is the page's canvas, and the frame loop runs one frame per
// animation frame, holding the game under full-screen ads as a player's
// window does. The drive protocol answers window.rrDrive(line), and
// window.rrReady resolves once the main menu takes taps (browser_host.h).
//
// The page's address may carry options: ?quality=0|1|2 (the drawing preset
// to start with), ?seed=N, ?autoplay=1 (a robot plays every course that
// starts, and frames run on under ads as they do for it on the desktop;
// ?autoplay=casual or ?autoplay=novice: the robot at that skill),
// ?scale=0.1..1|auto (the 3D scene's share of the canvas's width and height;
// by default chosen each second from the frame time), ?run=... (a friend's
// run to race, as "Challenge a friend" shares it: this page's address with
// the run).
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "autoplay/Skill.h"
#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/window/browser_host.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/frame_loop.h"
#include "platform/window/game_window.h"
#include "platform/ui/widgets.h"
#include "play/Friend_ghost.h"

namespace {

constexpr const char* kDataDir = "/ragdoll-rush";
constexpr const char* kFont = "/fonts/DejaVuSans.ttf";

EM_JS(char*, page_query, (), {
    var s = location.search || "";
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

// Shares a run as this page's address with "?run=": the browser's share sheet
// where it has one, else the link copied, else shown to copy. Answers what
// the player is told (malloc'd).
EM_JS(char*, page_share_run, (const char* text), {
    var url = location.origin + location.pathname + "?run=" + UTF8ToString(text);
    var show = function() {
        var old = document.getElementById("rr-run-link");
        if (old) old.remove();
        var box = document.createElement("div");
        box.id = "rr-run-link";
        box.style.cssText = "position:fixed;left:5%;right:5%;top:30%;z-index:50;padding:16px;border-radius:12px;" +
            "background:#141a2e;color:#fff;font:18px sans-serif;display:flex;flex-direction:column;gap:12px";
        var say = document.createElement("div");
        say.textContent = "Copy this link and send it to a friend:";
        var field = document.createElement("input");
        field.readOnly = true;
        field.value = url;
        field.style.cssText = "min-height:44px;font:16px monospace";
        var close = document.createElement("button");
        close.textContent = "Close";
        close.style.cssText = "min-height:48px;min-width:120px;font:18px sans-serif";
        close.onclick = function() { box.remove(); };
        box.append(say, field, close);
        document.body.appendChild(box);
        field.focus();
        field.select();
    };
    var said;
    if (navigator.share) {
        said = "Pick where to send your run";
        navigator.share({ title: "Ragdoll Rush", text: "Race my run in Ragdoll Rush!", url: url })
            .catch(function(e) { if (!e || e.name !== "AbortError") show(); });
    } else if (navigator.clipboard && navigator.clipboard.writeText) {
        said = "Link copied: send it to a friend";
        navigator.clipboard.writeText(url).catch(show);
    } else {
        said = "Copy the link shown to send it";
        show();
    }
    var n = lengthBytesUTF8(said) + 1;
    var p = _malloc(n);
    stringToUTF8(said, p, n);
    return p;
});

// The page address's query, as name -> value.
std::map<std::string, std::string> page_options() {
    char* raw = page_query();
    std::string query = raw ? raw : "";
    std::free(raw);
    std::map<std::string, std::string> out;
    if (!query.empty() && query[0] == '?') query.erase(0, 1);
    std::size_t at = 0;
    while (at <= query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        const std::size_t eq = pair.find('=');
        if (!pair.empty()) out[pair.substr(0, eq)] = eq == std::string::npos ? "1" : pair.substr(eq + 1);
        at = end + 1;
    }
    return out;
}

long long option_number(const std::map<std::string, std::string>& o, const char* name, long long fallback,
                        long long lo, long long hi) {
    const auto it = o.find(name);
    if (it == o.end()) return fallback;
    char* end = nullptr;
    const long long v = std::strtoll(it->second.c_str(), &end, 10);
    if (!end || *end || end == it->second.c_str() || v < lo || v > hi) {
        std::fprintf(stderr, "ragdoll-rush: page option %s must be a whole number from %lld to %lld\n", name, lo, hi);
        return fallback;
    }
    return v;
}

// The robot's skill the page's ?autoplay= asks for: none (absent or 0), the
// expert for 1 or a bare ?autoplay, else the skill named; another value is
// said and plays on without the robot.
const autoplay::Skill* autoplay_skill(const std::map<std::string, std::string>& o) {
    const auto it = o.find("autoplay");
    if (it == o.end() || it->second == "0") return nullptr;
    if (it->second == "1" || it->second.empty()) return &autoplay::Skill::expert();
    if (const autoplay::Skill* skill = autoplay::Skill::named(it->second)) return skill;
    std::fprintf(stderr, "ragdoll-rush: page option autoplay must be 0, 1 or one of %s, not \"%s\"\n",
                 autoplay::Skill::names().c_str(), it->second.c_str());
    return nullptr;
}

// The scene scale option: 0 (auto) unless a share from 0.1 to 1 is given.
float option_scale(const std::map<std::string, std::string>& o) {
    const auto it = o.find("scale");
    if (it == o.end()) return 0;
    if (const std::optional<float> scale = game::parse_scene_scale(it->second)) return *scale;
    std::fprintf(stderr, "ragdoll-rush: page option scale must be a number from 0.1 to 1 or auto\n");
    return 0;
}

// The running game in the page; made once the stored files are read.
struct Page {
    std::unique_ptr<game::Game> game;
    std::unique_ptr<platform::GameWindow> window;
    std::unique_ptr<platform::FrameLoop> loop;
    std::unique_ptr<platform::Driver> driver;
    std::unique_ptr<platform::BrowserStorage> storage;
    platform::UnderAds under_ads = platform::UnderAds::Hold;
    bool ready = false;
    bool stopped = false;

    bool start() {
        const auto options = page_options();
        game::GameOptions go;
        go.seed = static_cast<std::uint64_t>(option_number(options, "seed", 1, 0, INT64_MAX));
        go.data_dir = kDataDir;
        go.echo_log = true;
        go.quality_level = static_cast<int>(option_number(options, "quality", 2, 0, 2));
        if (const auto run = options.find("run"); run != options.end()) go.challenge_text = run->second;
        try {
            game = std::make_unique<game::Game>(go);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ragdoll-rush: %s\n", e.what());
            return false;
        }
        platform::Engine& engine = game->engine();
        play::Friend_ghost::set_sharer([](const std::string& text, const platform::SharedRun&) {
            char* said = page_share_run(text.c_str());
            std::string out = said ? said : "";
            std::free(said);
            return out;
        });
        // The page decides what a drive write's answer says (browser_page.js).
        storage = std::make_unique<platform::BrowserStorage>(engine.log());
        if (const autoplay::Skill* skill = autoplay_skill(options)) {
            game->start_autoplay(*skill);
            under_ads = platform::UnderAds::RunOn;
        }
        platform::WindowOptions wo;
        wo.title = "Ragdoll Rush";
        wo.quality = std::clamp(engine.quality_level(), 0, 2);
        wo.scene_scale = option_scale(options);
        wo.log = &engine.log();
        wo.font_path = kFont;
        std::string error;
        window = platform::GameWindow::open(wo, &error);
        if (!window) {
            std::fprintf(stderr, "ragdoll-rush: %s\n", error.c_str());
            return false;
        }
        engine.open_pages = true;
        // The browser's vibration; the page keeps the window for its whole life.
        engine.set_haptics(&window->haptics());
        loop = std::make_unique<platform::FrameLoop>(engine, window.get());
        driver = std::make_unique<platform::Driver>(engine);
        loop->add_drive_commands(*driver);
        window->add_drive_commands(*driver);
        game->add_drive_commands(*driver);
        // A screenshot in the page answers with the picture itself.
        driver->add_command("screenshot", [this](const platform::DriveArgs&, platform::DriveAnswer& answer) {
            window->keep_next_picture();
            window->draw(game->engine().view());
            std::string png;
            if (!window->screenshot(png)) return answer.fail("the canvas's picture could not be read");
            answer.set("png", platform::png_data_url(png))
                .set("width", window->width())
                .set("height", window->height());
        });
        platform::export_drive(*driver);
        return true;
    }

    // The main menu takes taps once its Play button is live and interactable.
    bool menu_ready() {
        const platform::SceneObject* play = game->engine().scene().find_path("UI/MainMenu/Play");
        if (!play || !play->live()) return false;
        const auto* button = play->get<platform::Button>();
        return button && button->interactable;
    }

    void frame() {
        if (stopped) return;
        if (!game) {
            if (!platform::BrowserStorage::loaded()) return;
            if (!start()) {
                stopped = true;
                emscripten_cancel_main_loop();
                return;
            }
        }
        platform::Engine& engine = game->engine();
        if (engine.failed() || engine.quit_requested()) {
            if (engine.failed()) std::fprintf(stderr, "ragdoll-rush: %s\n", engine.failed()->what());
            stopped = true;
            emscripten_cancel_main_loop();
            return;
        }
        loop->frame(-1.0f, under_ads);
        storage->after_frame();
        if (!ready && menu_ready()) {
            ready = true;
            platform::mark_page_ready();
        }
    }
};

}  // namespace

int main() {
    platform::BrowserStorage::begin_load(kDataDir);
    // The page keeps the game for its whole life.
    auto* page = new Page();
    platform::run_browser_frames([page] { page->frame(); });
    return 0;
}
