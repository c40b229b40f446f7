// Registers every component class of the game with the engine's registry.
#pragma once

namespace platform {
class ComponentRegistry;
}

namespace game {

void register_game_components(platform::ComponentRegistry& registry);

}  // namespace game
