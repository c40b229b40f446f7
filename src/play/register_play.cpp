/*
 * Ties the component classes of course play to the text names that scene files give as a
 * component's "type". The single function hands the caller's registry one class and name pair
 * after another and keeps no state of its own. A class added to this folder needs both its include
 * and its line here before a scene can name it.
 */
#include "play/register_play.h"

#include "platform/core/class_info.h"
#include "play/Controls_hint.h"
#include "play/Fall_Collider_Fail.h"
#include "play/GameManager_AR.h"
#include "play/Friend_ghost.h"
#include "play/Ghost_runner.h"
#include "play/Level_manager.h"
#include "play/Outfit_wearer.h"
#include "play/Race_tracker.h"
#include "play/Racer_pace.h"
#include "play/Runner_buzz.h"
#include "play/Runner_camera.h"
#include "play/Runner_sounds.h"
#include "play/Star_wallet.h"
#include "play/SoundsManager.h"
#include "play/Win_collider.h"
#include "play/fall_collider.h"
#include "play/fall_collider_Balls.h"
#include "play/fall_collider_capsule.h"

namespace play {

void register_components(platform::ComponentRegistry& registry) {
    registry.add<GameManager_AR>("GameManager_AR");
    registry.add<SoundsManager>("SoundsManager");
    registry.add<Level_manager>("Level_manager");
    registry.add<Win_collider>("Win_collider");
    // The names differ in case as the classes do, fall_collider beside Fall_Collider_Fail, so a
    // new line must copy its class's spelling exactly.
    registry.add<fall_collider>("fall_collider");
    registry.add<fall_collider_Balls>("fall_collider_Balls");
    registry.add<fall_collider_capsule>("fall_collider_capsule");
    registry.add<Fall_Collider_Fail>("Fall_Collider_Fail");
    registry.add<Runner_sounds>("Runner_sounds");
    registry.add<Controls_hint>("Controls_hint");
    registry.add<Race_tracker>("Race_tracker");
    registry.add<Ghost_runner>("Ghost_runner");
    registry.add<Friend_ghost>("Friend_ghost");
    registry.add<Racer_pace>("Racer_pace");
    registry.add<Runner_camera>("Runner_camera");
    registry.add<Runner_buzz>("Runner_buzz");
    registry.add<Outfit_wearer>("Outfit_wearer");
    registry.add<Star_wallet>("Star_wallet");
}

}  // namespace play
