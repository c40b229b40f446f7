// Registers the component classes of this folder.
#pragma once

namespace platform {
class ComponentRegistry;
}

namespace ads {

void register_components(platform::ComponentRegistry& registry);

}  // namespace ads
