#include "game/game_components.h"

#include "platform/class_info.h"

namespace game {

void register_game_components(platform::ComponentRegistry& registry) {
    (void)registry;
}

}  // namespace game
