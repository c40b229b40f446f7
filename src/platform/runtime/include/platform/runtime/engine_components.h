// Registers the engine's own component classes (colliders, bodies, cameras,
// widgets, audio, navigation, characters).
#pragma once

namespace platform {

class ComponentRegistry;
class Scene;

void register_engine_components(ComponentRegistry& registry);

// Adds the engine's systems (physics, navigation, camera follow) to a new scene.
void install_engine_systems(Scene& scene);

}  // namespace platform
