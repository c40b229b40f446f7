#include "obstacles/register_obstacles.h"

#include "platform/class_info.h"

namespace obstacles {

void register_components(platform::ComponentRegistry& registry) {
    (void)registry;
}

}  // namespace obstacles
