// The shipped game (game::Game, seed 1, the shipped assets) on GamePlay's
// main menu with the first character chosen, run a frame at a time: for
// tests of a race and its panels as a player meets them.
#pragma once

#include <string>

#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/engine.h"
#include "platform/services/saved_keys.h"
#include "play/saved_key_names.h"

namespace testing_support {

struct MainMenu {
    game::Game game{[] {
        game::GameOptions o;
        o.seed = 1;
        o.asset_dir = RR_ASSET_DIR;
        return o;
    }()};
    platform::Engine& engine = game.engine();

    MainMenu() {
        game.wait_for_gameplay();
        frames(2);
        engine.keys().set(play::saved::kCurrentPlayer.name, 0);
    }
    platform::Scene& scene() { return engine.scene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame();
    }
    platform::SceneObject& at(const std::string& path) { return *scene().find_path(path); }
};

}  // namespace testing_support
