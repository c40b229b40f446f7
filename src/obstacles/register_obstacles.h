// Registers the component classes of this folder.
#pragma once

namespace platform {
class ComponentRegistry;
}

namespace obstacles {

void register_components(platform::ComponentRegistry& registry);

}  // namespace obstacles
