/*
 * Owns the scene and the services it works with, and moves them on frame by frame. The constructor
 * chooses a store for saved keys, fills the table of services and then builds the scene on that
 * table. A frame first advances any scene load, then handles queued input, runs the scene, updates
 * the local ads and closes the input's frame. A scene file that cannot be loaded there is kept as
 * a failure, after which frame does nothing.
 */
#include "platform/runtime/engine.h"

#include <filesystem>

#include "platform/services/ad_sdk.h"
#include "platform/core/class_info.h"
#include "platform/runtime/engine_components.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/services/page_opener.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"

namespace platform {

// An unset store_keeps counts as agreement, so the key store alone then decides.
bool Engine::keys_saved() const { return keys_->saved() && (!store_keeps || store_keeps()); }

Engine::Engine(const ComponentRegistry& registry, EngineOptions options)
    : registry_(registry), options_(std::move(options)), random_(options_.seed) {
    log_.set_echo(options_.echo_log);
    if (options_.data_dir.empty()) {
        keys_ = std::make_unique<MemorySavedKeys>();
    } else {
        keys_ = std::make_unique<SqliteSavedKeys>(options_.data_dir + "/saved-keys.sqlite3", &log_);
    }
    services_.keys = keys_.get();
    services_.log = &log_;
    services_.random = &random_;
    services_.input = &input_;
    services_.host = this;
    services_.audio = &audio_;
    services_.display = &display_;
    services_.haptics = &no_haptics_;
    LocalAdSdkSettings ad_settings = options_.ads;
    // The run's seed replaces the one in the ad settings, so a single seed governs the engine's
    // random numbers and the ads.
    ad_settings.seed = options_.seed;
    local_ads_ = std::make_unique<LocalAdSdk>(options_.data_dir, ad_settings, &log_);
    services_.ads = local_ads_.get();
    scene_ = std::make_unique<Scene>(registry_, services_);
    install_engine_systems(*scene_);
}

Engine::~Engine() = default;


std::string Engine::scene_path(const std::string& name) const {
    return options_.asset_dir + "/scenes/" + name + ".json";
}

void Engine::load_scene_file(const std::string& path) {
    // The file is read before the scene is cleared, so one that cannot be read leaves the current
    // scene in place.
    SceneDescription d = SceneDescription::read(path);
    scene_->clear_for_load();
    d.instantiate(*scene_);
}

void Engine::load_scene(const std::string& name) {
    // Scene names are plain names of files in the scenes folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        log_.write("scene '" + name + "' is not a scene name");
        return;
    }
    pending_load_ = name;
    // Drops a description already read for an earlier request, so the latest request wins.
    pending_description_.reset();
}

bool Engine::advance_scene_load() {
    // A scene load is read in the frame after it was asked for, and replaces
    // the current scene at the start of the frame after that.
    try {
        if (pending_description_) {
            // Taken out of the member first, so the same description is not applied again in a
            // later frame.
            std::unique_ptr<SceneDescription> d = std::move(pending_description_);
            scene_->clear_for_load();
            d->instantiate(*scene_);
        } else if (pending_load_) {
            const std::string name = *pending_load_;
            pending_load_.reset();
            pending_description_ = std::make_unique<SceneDescription>(SceneDescription::read(scene_path(name)));
        }
    } catch (const SceneFileError& e) {
        failure_ = e;
        return false;
    }
    return true;
}

void Engine::frame(float dt) {
    if (failure_ || !advance_scene_load()) return;
    // The input step: every tap, key and command queued since the last frame.
    input_phase_.run(*scene_, input_, local_ads(), screen_);
    // Runs after the input step, so the scene sees this frame's input in the same frame.
    scene_->run_frame(dt);
    if (LocalAdSdk* local = local_ads()) local->update(dt);
    input_.end_frame();
}

void Engine::hold_frame(float dt) {
    // Handles input and ads while the scene stands still: run_frame is not called and no scene
    // load advances.
    input_phase_.run(*scene_, input_, local_ads(), screen_, /*hold_keys=*/true);
    if (LocalAdSdk* local = local_ads()) {
        if (input_.back_went_down()) local->close_overlay();
        local->update(dt);
    }
    input_.end_frame();
}

void Engine::open_url(const std::string& address) {
    // The address is remembered and logged even when open_pages is off.
    opened_last_ = address;
    log_.write("open page: " + address);
    if (!open_pages) return;
    open_page(address, &log_);
}

void Engine::set_quality_level(int level, bool) {
    // Stored before the callback, so code called from it already finds the new level.
    quality_ = level;
    if (on_quality_changed) on_quality_changed(level);
}

}  // namespace platform
