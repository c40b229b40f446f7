/*
 * Builds an engine without a window, loads a first scene and drives it frame by frame from the
 * caller's side. Loading moves on only inside frame(), so the waiting methods loop on it until a
 * GameManager_AR exists or the engine reports failure. start_course needs the scene that one of
 * them has brought up.
 */
#include "game/headless_game.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "game/game_components.h"
#include "platform/host/drive.h"
#include "platform/host/engine_components.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "autoplay/AutoplayBot.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"

namespace game {

std::string default_asset_dir() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("RAGDOLL_RUSH_ASSETS"); env && *env) return env;
    return RR_ASSET_DIR;
}

HeadlessGame::HeadlessGame(const HeadlessGameOptions& options) {
    // Both sets of classes are registered before the engine is made and the scene file is loaded.
    platform::register_engine_components(registry_);
    register_game_components(registry_);
    platform::EngineOptions eo;
    eo.asset_dir = options.asset_dir.empty() ? default_asset_dir() : options.asset_dir;
    eo.data_dir = options.data_dir;
    eo.seed = options.seed;
    eo.echo_log = options.echo_log;
    engine_ = std::make_unique<platform::Engine>(registry_, eo);
    engine_->set_quality_level(options.quality_level, true);
    try {
        engine_->load_scene_file(options.scene_file.empty() ? engine_->scene_path("Splash") : options.scene_file);
    } catch (const platform::SceneFileError& e) {
        // Only the message is carried over, so callers can catch std::runtime_error without
        // knowing the engine's own error type.
        throw std::runtime_error(e.what());
    }
}

platform::Scene& HeadlessGame::scene() { return engine_->scene(); }

double HeadlessGame::boot_to_gameplay() {
    engine_->frame();  // the splash's first frame
    return load_gameplay();
}

double HeadlessGame::load_gameplay() {
    const auto t0 = std::chrono::steady_clock::now();
    engine_->load_scene("GamePlay");
    // Waits for the load to end and for the manager to exist, for at most 600 frames.
    for (int i = 0; i < 600 && (engine_->loading() || !play::GameManager_AR::instance()) && !engine_->failed(); ++i)
        engine_->frame();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Checked before the manager, so a failed load reports its own error and not the general one
    // below.
    if (engine_->failed()) throw std::runtime_error(engine_->failed()->what());
    if (!play::GameManager_AR::instance()) throw std::runtime_error("\"GamePlay\" did not load");
    return s;
}

void HeadlessGame::wait_for_gameplay(int max_frames) {
    // Requests no load itself: the scene already running must do that. With a manager present it
    // runs no frame.
    for (int i = 0; i < max_frames && !play::GameManager_AR::instance() && !engine_->failed(); ++i) engine_->frame();
    if (engine_->failed()) throw std::runtime_error(engine_->failed()->what());
    if (!play::GameManager_AR::instance()) throw std::runtime_error("the splash scene never loaded \"GamePlay\"");
}

void HeadlessGame::start_course(int number, bool autoplay) {
    // Both writes replace what the key store held, including progress kept in a data folder.
    engine_->keys().set("Current_player", 0);
    engine_->keys().set("Unlocked_levels", 9);
    auto* lm = scene().find<play::Level_manager>();
    if (!lm) throw std::runtime_error("no Level_manager in \"GamePlay\"");
    lm->OnLevel_fun(number - 1);  // courses count from 0
    frames(2);
    lm->Skip_btn();
    frames(1);
    if (autoplay) autoplay::AutoplayBot::install(scene()).enabled = true;
}

void HeadlessGame::start_autoplay() { autoplay::AutoplayBot::install(scene()).enabled = true; }

// The handler captures this game, so the driver must not run it once the game is gone. The scene
// is looked up at each command.
void HeadlessGame::add_drive_commands(platform::Driver& driver) {
    // The bot still writes its own answer line from the command's line.
    driver.add_command("autoplay", [this](const platform::DriveArgs& args, platform::DriveAnswer& answer) {
        std::string line;
        if (autoplay::AutoplayBot::drive_command(scene(), args.command(), args.line(), &line))
            answer.whole_line(std::move(line));
        else
            answer.fail("unknown command '" + args.command() + "'");
    });
}

void HeadlessGame::frames(int n) {
    // A failed load ends the loop without throwing; callers who care must ask the engine.
    for (int i = 0; i < n && !engine_->failed(); ++i) engine_->frame();
}

namespace {
bool shown(const platform::ObjectRef& panel) { return panel.get() && panel.get()->active_self(); }
}  // namespace

bool HeadlessGame::result_shown() const {
    auto* gm = play::GameManager_AR::instance();
    return gm && (shown(gm->Level_win_Panel) || shown(gm->Level_lose_panel));
}

// False also covers a lost race, one still running and a scene with no manager.
bool HeadlessGame::won() const {
    auto* gm = play::GameManager_AR::instance();
    return gm && shown(gm->Level_win_Panel);
}

}  // namespace game
