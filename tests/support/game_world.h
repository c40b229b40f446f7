// The headless test world (test_world.h) with the game's component classes
// registered too, for tests of the game's components and content.
#pragma once

#include "game/game_components.h"
#include "support/test_world.h"

namespace testing_support {

struct GameWorld : TestWorld {
    explicit GameWorld(platform::AdSdk* ads = nullptr) : TestWorld(ads) { game::register_game_components(registry); }
};

}  // namespace testing_support
