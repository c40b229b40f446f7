/*
 * Fills a component registry with the engine's built-in classes and gives a scene its physics,
 * navigation and camera-follow systems. The two functions share no state: one works on the
 * registry that is passed in, the other on a single scene.
 */
#include "platform/runtime/engine_components.h"

#include "platform/character/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/camera.h"
#include "platform/core/class_info.h"
#include "platform/physics/collider.h"
#include "platform/character/follow_camera.h"
#include "platform/character/follow_camera_system.h"
#include "platform/render/mesh_renderer.h"
#include "platform/navigation/nav_agent.h"
#include "platform/navigation/nav_surface.h"
#include "platform/render/particle_emitter.h"
#include "platform/navigation/navigation_system.h"
#include "platform/character/path_mover.h"
#include "platform/physics/physics_world.h"
#include "platform/character/ragdoll.h"
#include "platform/physics/rigid_body.h"
#include "platform/core/scene.h"
#include "platform/character/third_person_character.h"
#include "platform/ui/widgets.h"

namespace platform {

// The string is what a class is registered under, separate from its C++ type, so renaming a class
// leaves its registered name as it was until the string is edited too.
void register_engine_components(ComponentRegistry& r) {
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<CapsuleCollider>("CapsuleCollider");
    r.add<MeshCollider>("MeshCollider");
    r.add<RigidBody>("RigidBody");
    r.add<AudioSource>("AudioSource");
    r.add<Camera>("Camera");
    r.add<Animator>("Animator");
    r.add<Ragdoll>("Ragdoll");
    r.add<ThirdPersonCharacter>("ThirdPersonCharacter");
    r.add<FollowCamera>("FollowCamera");
    r.add<NavAgent>("NavAgent");
    r.add<NavSurface>("NavSurface");
    r.add<Canvas>("Canvas");
    r.add<Widget>("Widget");
    r.add<Image>("Image");
    r.add<Text>("Text");
    r.add<Slider>("Slider");
    r.add<Button>("Button");
    r.add<PathMover>("PathMover");
    r.add<MeshRenderer>("MeshRenderer");
    r.add<ParticleEmitter>("ParticleEmitter");
}

// Each call makes new systems and hands their ownership to the scene through unique_ptr, so two
// scenes share none. Calling it twice on one scene passes it a second set.
void install_engine_systems(Scene& scene) {
    scene.add_system(std::make_unique<PhysicsWorld>());
    scene.add_system(std::make_unique<NavigationSystem>());
    scene.add_system(std::make_unique<FollowCameraSystem>());
}

}  // namespace platform
