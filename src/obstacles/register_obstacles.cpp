/*
 * Enters the obstacle component classes in a registry, each under a string equal to its class
 * name.
 */
#include "obstacles/register_obstacles.h"

#include "obstacles/Destory_object.h"
#include "obstacles/Fan_rotation.h"
#include "obstacles/Rotate_balls.h"
#include "obstacles/ballforward.h"
#include "obstacles/ballz.h"
#include "obstacles/cubes2Script.h"
#include "obstacles/cubes2Script1.h"
#include "obstacles/cubesScript.h"
#include "obstacles/destroy.h"
#include "obstacles/lerpTest.h"
#include "obstacles/leve_spawner.h"
#include "obstacles/rotatescr.h"
#include "platform/core/class_info.h"

namespace obstacles {

// A new component needs its include above and a line here. The string is written apart from the
// type, so renaming a class leaves its registered name as it was until the string is edited too.
// destroy and Destory_object are separate classes and both need their entries.
void register_components(platform::ComponentRegistry& registry) {
    registry.add<Rotate_balls>("Rotate_balls");
    registry.add<Fan_rotation>("Fan_rotation");
    registry.add<rotatescr>("rotatescr");
    registry.add<cubesScript>("cubesScript");
    registry.add<cubes2Script>("cubes2Script");
    registry.add<cubes2Script1>("cubes2Script1");
    registry.add<lerpTest>("lerpTest");
    registry.add<ballforward>("ballforward");
    registry.add<ballz>("ballz");
    registry.add<leve_spawner>("leve_spawner");
    registry.add<destroy>("destroy");
    registry.add<Destory_object>("Destory_object");
}

}  // namespace obstacles
