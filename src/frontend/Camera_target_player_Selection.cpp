/*
 * Steps the camera sideways, then turns it to its target.
 */
#include "frontend/Camera_target_player_Selection.h"

#include "platform/core/scene_object.h"

namespace frontend {

void Camera_target_player_Selection::describe(platform::Describer<Camera_target_player_Selection>& d) {
    d.field("target", &Camera_target_player_Selection::target);
    d.field("speed", &Camera_target_player_Selection::speed);
}

void Camera_target_player_Selection::on_frame(float delta) {
    platform::SceneObject& cam = object();
    cam.translate_local(platform::Vec3{speed * delta, 0, 0});
    // Aiming comes after the step; the other way round, the view would be off by that frame's
    // sideways move.
    if (platform::SceneObject* t = target.get()) cam.look_at(t->position(), platform::Vec3{0, 1, 0});
}

}  // namespace frontend
