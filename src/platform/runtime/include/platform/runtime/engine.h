// The running program's engine: the services, the scene, scene loading by
// name and the frame with its input step. The executable, the drive protocol
// and the end-to-end tests all run the game through it; a window (when there
// is one, window_face.h) only queues input events before a frame and draws
// after it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/debug_log.h"
#include "platform/services/haptics.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/core/host.h"
#include "platform/core/input.h"
#include "platform/services/random.h"
#include "platform/core/scene_file.h"
#include "platform/core/services.h"
#include "platform/runtime/input_phase.h"
#include "platform/runtime/window_face.h"

namespace platform {

class ComponentRegistry;
class Scene;
class SavedKeys;
class LocalAdSdk;

struct EngineOptions {
    std::string asset_dir;        // holds scenes/ (and navcache/)
    std::string data_dir;         // saved keys and the ad SDK's store; empty: keys in memory only
    std::uint64_t seed = 1;       // the random generator's seed
    float frame_dt = 1.0f / 60.0f;  // fixed frame time of headless runs
    bool echo_log = false;        // also print the debug log on standard error
    LocalAdSdkSettings ads;       // the shipped ad SDK's settings; its seed is `seed`
};

class Engine : public Host {
public:
    Engine(const ComponentRegistry& registry, EngineOptions options);
    ~Engine() override;

    // Reads, checks and builds a scene file now, replacing the current scene
    // (objects kept on load stay). Throws SceneFileError.
    void load_scene_file(const std::string& path);
    // The file of a scene name: <asset_dir>/scenes/<name>.json.
    std::string scene_path(const std::string& name) const;

    // One frame of `dt` unscaled seconds: a pending scene load advances, the
    // input step handles the queued input events (input_phase.h), the scene
    // runs its frame, the ad SDK updates, one-frame input is cleared.
    // A scene file error in a load stops the run: failed() then holds it.
    void frame(float dt);
    void frame() { frame(options_.frame_dt); }
    // A frame held under a full-screen ad or the consent question, as on a
    // phone where the ad is another app over the game: the input step runs
    // (the ads take their taps; keys press no button), the back key closes a
    // full-screen ad, only the ads run; the scene holds still.
    void hold_frame(float dt);

    // The screen the input step lays the canvas out on: the window's, or
    // kHeadlessScreen without one.
    // The scene's Display service follows it.
    void set_screen(const Screen& screen) {
        screen_ = screen;
        display_ = Display{screen.w, screen.h};
    }
    const Screen& screen() const { return screen_; }
    static constexpr Screen kHeadlessScreen{1280, 720, {}};
    InputPhase& input_phase() { return input_phase_; }
    // What a window draws of this frame.
    FrameView view() { return FrameView{*scene_, input_phase_.touch(), input_phase_.ads()}; }

    Scene& scene() { return *scene_; }
    Services& services() { return services_; }
    Input& input() { return input_; }
    DebugLog& log() { return log_; }
    SavedKeys& keys() { return *keys_; }
    // Whether every key and record set so far is kept: the saved keys took
    // it and the store under the data folder keeps what is written.
    bool keys_saved() const;
    // The device's vibration the scene uses: `haptics` (not owned; it must
    // outlive the engine or be replaced first), or none for null, as in a
    // headless run.
    void set_haptics(Haptics* haptics) { services_.haptics = haptics ? haptics : &no_haptics_; }
    Haptics& haptics() { return *services_.haptics; }
    // The shipped SDK, the one in the services (ads are drawn from its state).
    LocalAdSdk* local_ads() { return local_ads_.get(); }
    const EngineOptions& options() const { return options_; }

    bool quit_requested() const { return quit_; }
    const std::optional<SceneFileError>& failed() const { return failure_; }
    bool loading() const { return pending_load_.has_value() || pending_description_ != nullptr; }
    const std::string& opened_last() const { return opened_last_; }

    // Host.
    void load_scene(const std::string& name) override;
    void open_url(const std::string& address) override;
    void quit() override { quit_ = true; }
    void set_quality_level(int level, bool apply_expensive_changes) override;
    int quality_level() const override { return quality_; }
    // Called when the quality level changes (the window applies presets).
    std::function<void(int)> on_quality_changed;
    // Opening pages is off in headless runs and tests: the address is only logged.
    bool open_pages = false;
    // Whether the store under the data folder keeps what is written; a page
    // sets it, since the browser may refuse to store (full). Unset: it does.
    std::function<bool()> store_keeps;

private:
    // The load step of a frame; false when the load failed (failed() holds it).
    bool advance_scene_load();

    const ComponentRegistry& registry_;
    EngineOptions options_;
    DebugLog log_;
    Random random_;
    Input input_;
    InputPhase input_phase_;
    Screen screen_ = kHeadlessScreen;
    Display display_{kHeadlessScreen.w, kHeadlessScreen.h};
    Audio audio_;
    NoHaptics no_haptics_;
    std::unique_ptr<SavedKeys> keys_;
    std::unique_ptr<LocalAdSdk> local_ads_;
    Services services_;
    std::unique_ptr<Scene> scene_;
    std::optional<std::string> pending_load_;
    std::unique_ptr<SceneDescription> pending_description_;
    std::optional<SceneFileError> failure_;
    bool quit_ = false;
    int quality_ = 2;
    std::string opened_last_;
};

}  // namespace platform
