#include "play/register_play.h"

#include "platform/class_info.h"

namespace play {

void register_components(platform::ComponentRegistry& registry) {
    (void)registry;
}

}  // namespace play
