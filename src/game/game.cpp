#include "game/game.h"

#include "build_settings.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "frontend/qualitySetting.h"
#include "game/game_components.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine_components.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "autoplay/AutoplayBot.h"
#include "platform/services/debug_log.h"
#include "play/Friend_ghost.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/Outfit_wearer.h"
#include "play/Star_wallet.h"
#include "play/saved_key_names.h"

namespace game {

std::string default_asset_dir() {
    if (const char* env = std::getenv("RAGDOLL_RUSH_ASSETS"); env && *env) return env;
    return RR_ASSET_DIR;
}

std::optional<float> parse_scene_scale(const std::string& text) {
    if (text == "auto") return 0.0f;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (!end || *end != '\0' || end == text.c_str() || !(v >= 0.1f && v <= 1.0f)) return std::nullopt;
    return v;
}

namespace {

// The run text of a file's contents: a link's "run=" part, or the whole text,
// without the spaces and line ends around it.
std::string run_text_of(std::string text) {
    if (const std::size_t at = text.find("run="); at != std::string::npos) {
        text.erase(0, at + 4);
        text = text.substr(0, text.find_first_of("&#"));
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Hands the friend's run of `file` to the game, or why it has none.
void deliver_challenge_file(const std::string& file, platform::DebugLog& log) {
    constexpr std::streamsize kMostBytes = 64 * 1024;  // far beyond any link's run
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const std::string why = "the file " + file + " could not be opened (" + std::strerror(errno) + ")";
        log.write("challenge: " + why);
        return play::Friend_ghost::deliver_error(why);
    }
    std::string text(static_cast<std::size_t>(kMostBytes) + 1, '\0');
    in.read(text.data(), kMostBytes + 1);
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (static_cast<std::streamsize>(text.size()) > kMostBytes) {
        const std::string why = "the file " + file + " is too long for a run (over 64 KiB)";
        log.write("challenge: " + why);
        return play::Friend_ghost::deliver_error(why);
    }
    log.write("challenge: read " + file);
    play::Friend_ghost::deliver(run_text_of(text));
}

// The desktop's way to share a run: a small file beside the saves.
play::Friend_ghost::Sharer file_sharer(const std::string& data_dir, platform::DebugLog& log) {
    return [data_dir, &log](const std::string& text, const platform::SharedRun& run) {
        const std::string name = "challenge-course-" + std::to_string(run.course + 1) + ".run";
        const std::string path = data_dir + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text << "\n";
        out.close();
        if (!out) {
            log.write("challenge: the run could not be written to " + path + " (" + std::strerror(errno) + ")");
            return std::string("Your run could not be saved (see the log)");
        }
        log.write("challenge: the run is in " + path + "; a friend opens it with --challenge " + path);
        return "Saved as " + name + " beside your saves";
    };
}

}  // namespace

Game::Game(const GameOptions& options) : options_(options) {
    platform::register_engine_components(registry_);
    register_game_components(registry_);
    platform::EngineOptions eo;
    eo.asset_dir = options.asset_dir.empty() ? default_asset_dir() : options.asset_dir;
    eo.data_dir = options.data_dir;
    eo.seed = options.seed;
    eo.echo_log = options.echo_log;
    // Full-screen ads come no more often than the build allows.
    eo.ads.first_full_screen_after_s = static_cast<float>(build_settings::kFirstFullScreenAdAfterSeconds);
    eo.ads.full_screen_interval_s = static_cast<float>(build_settings::kFullScreenAdIntervalSeconds);
    engine_ = std::make_unique<platform::Engine>(registry_, eo);
    play::Friend_ghost::set_sharer(options.data_dir.empty() ? play::Friend_ghost::Sharer{}
                                                            : file_sharer(options.data_dir, engine_->log()));
    play::Friend_ghost::deliver_nothing();
    if (!options.challenge_file.empty())
        deliver_challenge_file(options.challenge_file, engine_->log());
    else if (!options.challenge_text.empty())
        play::Friend_ghost::deliver(run_text_of(options.challenge_text));
    if (options.start_now) start();
}

void Game::start() {
    const int saved_quality = engine_->keys().get(play::saved::kCurrentQuality.name, 0);
    engine_->set_quality_level(options_.quality_level.value_or(frontend::qualitySetting::start_level(saved_quality)),
                               true);
    try {
        if (options_.scene_file.empty())
            engine_->load_scene_file(engine_->scene_path("Splash"));
        else
            start_from_file(options_.scene_file);
    } catch (const platform::SceneFileError& e) {
        throw std::runtime_error(e.what());
    }
}

// A scene started from its file as it would be after the splash: "GamePlay"
// binds to the ad service (and plays under the music) that the splash scene
// makes and keeps on load for it. A file that builds on its own (a test
// course, the demo, the splash itself) starts as it is; one that does not is
// given what the splash keeps first, as if the splash had run and loaded it,
// and then reports whatever is still wrong with it.
void Game::start_from_file(const std::string& file) {
    platform::Scene& s = scene();
    const platform::SceneDescription wanted = platform::SceneDescription::read(file);
    s.clear_for_load();
    std::optional<platform::SceneFileError> alone;
    try {
        wanted.instantiate(s);  // checks first: on an error nothing is added
        return;
    } catch (const platform::SceneFileError& e) {
        if (!s.objects().empty()) throw;
        alone = e;
    }
    // Without a splash scene to take them from, the file's own errors stand.
    const std::string splash_file = engine_->scene_path("Splash");
    try {
        platform::SceneDescription::read(splash_file).instantiate(s);
    } catch (const platform::SceneFileError&) {
        throw *alone;
    }
    s.clear_for_load();  // the splash's own objects go, what it keeps for the next scene stays
    // They start as in the splash's first frame (the ad service starts the
    // SDK), before the scene they were kept for is built on them.
    s.run_first_frames();
    std::string kept;
    for (const platform::SceneObject* o : s.roots()) kept += (kept.empty() ? "" : ", ") + o->path();
    engine_->log().write("start: " + file + " needs what the splash scene keeps; made from " + splash_file + ": " +
                         (kept.empty() ? std::string("nothing") : kept));
    wanted.instantiate(s);
}

platform::Scene& Game::scene() { return engine_->scene(); }

double Game::boot_to_gameplay() {
    engine_->frame();  // the splash's first frame
    return load_gameplay();
}

double Game::load_gameplay() {
    const auto t0 = std::chrono::steady_clock::now();
    engine_->load_scene("GamePlay");
    for (int i = 0; i < 600 && (engine_->loading() || !play::GameManager_AR::instance()) && !engine_->failed(); ++i)
        engine_->frame();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (engine_->failed()) throw std::runtime_error(engine_->failed()->what());
    if (!play::GameManager_AR::instance()) throw std::runtime_error("\"GamePlay\" did not load");
    return s;
}

void Game::wait_for_gameplay(int max_frames) {
    for (int i = 0; i < max_frames && !play::GameManager_AR::instance() && !engine_->failed(); ++i) engine_->frame();
    if (engine_->failed()) throw std::runtime_error(engine_->failed()->what());
    if (!play::GameManager_AR::instance()) throw std::runtime_error("the splash scene never loaded \"GamePlay\"");
}

void Game::start_course(int number, bool autoplay) {
    engine_->keys().set(play::saved::kCurrentPlayer.name, 0);
    engine_->keys().set(play::saved::kUnlockedLevels.name, 9);
    auto* lm = scene().find<play::Level_manager>();
    if (!lm) throw std::runtime_error("no Level_manager in \"GamePlay\"");
    lm->OnLevel_fun(number - 1);  // courses count from 0
    frames(2);
    lm->Skip_btn();
    frames(1);
    if (autoplay) autoplay::AutoplayBot::install(scene()).enabled = true;
}

void Game::start_autoplay(const autoplay::Skill& skill) {
    autoplay::AutoplayBot& bot = autoplay::AutoplayBot::install(scene());
    bot.use_skill(skill);
    bot.enabled = true;
}

void Game::add_drive_commands(platform::Driver& driver) {
    driver.add_command("autoplay", [this](const platform::DriveArgs& args, platform::DriveAnswer& answer) {
        autoplay::AutoplayBot::drive_command(scene(), args, answer);
    });
    driver.add_command("challenge", [this](const platform::DriveArgs&, platform::DriveAnswer& answer) {
        const auto* rival = scene().find<play::Friend_ghost>();
        if (!rival) return answer.fail("there is no Friend_ghost in the scene");
        answer.set("offer", rival->offer_line())
            .set("offer_open", rival->offer_open())
            .set("armed", rival->armed())
            .set("racing", rival->racing())
            .set("label", rival->label_line())
            .set("result", rival->result_line())
            .set("shared", play::Friend_ghost::last_shared())
            .set("said", rival->share_line());
    });
    driver.add_command("wallet", [this](const platform::DriveArgs& args, platform::DriveAnswer& answer) {
        play::Star_wallet::drive_command(scene(), args, answer);
    });
    driver.add_command("outfit", [this](const platform::DriveArgs& args, platform::DriveAnswer& answer) {
        play::Outfit_wearer::drive_command(scene(), args, answer);
    });
}

void Game::frames(int n) {
    for (int i = 0; i < n && !engine_->failed(); ++i) engine_->frame();
}

namespace {
bool shown(const platform::ObjectRef& panel) { return panel.get() && panel.get()->active_self(); }
}  // namespace

bool Game::result_shown() const {
    auto* gm = play::GameManager_AR::instance();
    return gm && (shown(gm->Level_win_Panel) || shown(gm->Level_lose_panel));
}

bool Game::won() const {
    auto* gm = play::GameManager_AR::instance();
    return gm && shown(gm->Level_win_Panel);
}

}  // namespace game
