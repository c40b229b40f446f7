/*
 * Every edit raises the shape version and, while a world is held, reports the object to it:
 * through mark_dirty for shape or switching, through material_changed for friction and bounce.
 */
#include "platform/physics/collider.h"

#include "platform/physics/physics_world.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace platform {

void Collider::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    changed();
}

void Collider::set_material(float f, float b) {
    has_material = true;
    friction = f;
    bounciness = b;
    ++shape_version_;
    if (world_) world_->material_changed(object());
}

void Collider::clear_material() {
    has_material = false;
    ++shape_version_;
    if (world_) world_->material_changed(object());
}

void Collider::changed() {
    ++shape_version_;
    if (world_) world_->mark_dirty(object());
}

void Collider::on_activated() {
    // Edits made while world_ is null reach no world, so activation marks the object dirty.
    world_ = PhysicsWorld::of(scene());
    if (world_) world_->mark_dirty(object());
}

void Collider::on_deactivated() {
    // The world takes the body out through SceneSystem::object_left.
    world_ = nullptr;
}

}  // namespace platform
