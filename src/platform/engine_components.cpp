/*
 * Pairs the engine's component classes with string names in a registry, and gives a scene its
 * physics, navigation and follow camera systems. The two functions share no state and work on
 * whatever registry or scene the caller passes in.
 */
#include "platform/engine_components.h"

#include "platform/animator.h"
#include "platform/audio_source.h"
#include "platform/camera.h"
#include "platform/class_info.h"
#include "platform/collider.h"
#include "platform/follow_camera.h"
#include "platform/follow_camera_system.h"
#include "platform/mesh_renderer.h"
#include "platform/nav_agent.h"
#include "platform/nav_surface.h"
#include "platform/particle_emitter.h"
#include "platform/navigation_system.h"
#include "platform/path_mover.h"
#include "platform/physics_world.h"
#include "platform/ragdoll.h"
#include "platform/rigid_body.h"
#include "platform/scene.h"
#include "platform/third_person_character.h"
#include "platform/widgets.h"

namespace platform {

void register_engine_components(ComponentRegistry& r) {
    // The name is a literal of its own, not derived from the type, so renaming a class in C++
    // leaves its registered name as it was. A new component class needs its own line here to be
    // registered by this function.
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

// Makes new systems on each call and passes their ownership on in the unique_ptr, so no pointer to
// them is kept here.
void install_engine_systems(Scene& scene) {
    scene.add_system(std::make_unique<PhysicsWorld>());
    scene.add_system(std::make_unique<NavigationSystem>());
    scene.add_system(std::make_unique<FollowCameraSystem>());
}

}  // namespace platform
