// The shipped game as the executable runs it, for tests of the shipped scenes.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/game.h"
#include "platform/core/class_info.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/engine_components.h"
#include "platform/services/local_ad_sdk.h"
#include "play/GameManager_AR.h"

namespace testing_support {

using platform::SceneObject;
using nlohmann::json;

// The game as the executable starts it (game::Game): in-memory saved keys,
// the local ad SDK paced as the build sets, headless frames of 1/60 s; the
// splash scene loads at start(), after a test has written its keys.
struct Game {
    game::Game game{[] {
        game::GameOptions o;
        o.asset_dir = RR_ASSET_DIR;
        o.start_now = false;
        return o;
    }()};
    platform::Engine* engine = &game.engine();
    std::unique_ptr<platform::Driver> driver = std::make_unique<platform::Driver>(*engine);

    platform::Scene& scene() { return engine->scene(); }
    void start() { game.start(); }
    // Frames until GamePlay's game manager runs; the frame in which it first ran
    // has just ended. Fails the test after `limit` frames.
    bool run_until_gameplay(int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            engine->frame();
            if (engine->failed()) {
                ADD_FAILURE() << engine->failed()->what();
                return false;
            }
            if (scene().find<play::GameManager_AR>()) return true;
        }
        ADD_FAILURE() << "GamePlay was not reached in " << limit << " frames";
        return false;
    }
    void step(int frames) {
        for (int i = 0; i < frames; ++i) engine->frame();
    }
    SceneObject* at(const std::string& path) { return scene().find_path(path); }
    bool live(const std::string& path) {
        SceneObject* o = at(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->live();
    }
    json drive(const json& command) { return json::parse(driver->handle(command.dump())); }
    // A player's tap on the middle of a widget (the drive's click runs the
    // frame that presses it). A full-screen ad over the game would take the
    // tap, so it is closed first, as a player would.
    json tap(const std::string& path) {
        if (engine->local_ads()) engine->local_ads()->close_overlay();
        return drive({{"cmd", "click"}, {"ref", "path:" + path}});
    }
    std::vector<std::string> ad_calls() { return engine->local_ads() ? engine->local_ads()->take_calls() : std::vector<std::string>{}; }
};

}  // namespace testing_support
