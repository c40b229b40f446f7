// Registers the component classes of this folder.
#pragma once

namespace platform {
class ComponentRegistry;
}

namespace play {

void register_components(platform::ComponentRegistry& registry);

}  // namespace play
