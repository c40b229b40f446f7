/*
 * Gathers the component classes of every game module into one registry by calling each module's
 * own register function in turn.
 */
#include "game/game_components.h"

#include "ads/register_ads.h"
#include "autoplay/AutoplayBot.h"
#include "frontend/register_frontend.h"
#include "obstacles/register_obstacles.h"
#include "platform/core/class_info.h"
#include "play/register_play.h"

namespace game {

void register_game_components(platform::ComponentRegistry& registry) {
    play::register_components(registry);
    obstacles::register_components(registry);
    frontend::register_components(registry);
    ads::register_components(registry);
    // AutoplayBot is added directly, under its name without the namespace.
    registry.add<autoplay::AutoplayBot>("AutoplayBot");
}

}  // namespace game
