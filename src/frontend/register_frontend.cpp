/*
 * Fills the registry it is given with the component classes of the front end, each under a string
 * equal to its class name.
 */
#include "frontend/register_frontend.h"

#include "frontend/Application_quit.h"
#include "frontend/Camera_target_player_Selection.h"
#include "frontend/Loading.h"
#include "frontend/MainMenu_manager.h"
#include "frontend/Outfit_shop.h"
#include "frontend/Music.h"
#include "frontend/Player_manager.h"
#include "frontend/SplashManager.h"
#include "frontend/qualitySetting.h"
#include "frontend/soudddss.h"
#include "platform/core/class_info.h"

namespace frontend {

// Nothing ties the string to the type: renaming a class here changes only the template argument,
// and its registered name stays until the string is edited too.
void register_components(platform::ComponentRegistry& registry) {
    registry.add<MainMenu_manager>("MainMenu_manager");
    registry.add<Application_quit>("Application_quit");
    registry.add<Player_manager>("Player_manager");
    registry.add<Camera_target_player_Selection>("Camera_target_player_Selection");
    registry.add<qualitySetting>("qualitySetting");
    registry.add<Music>("Music");
    registry.add<soudddss>("soudddss");
    registry.add<SplashManager>("SplashManager");
    registry.add<Loading>("Loading");
    registry.add<Outfit_shop>("Outfit_shop");
}

}  // namespace frontend
