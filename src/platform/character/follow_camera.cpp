/*
 * Keeps a camera behind and above a followed object, pulled in when solid bodies block the view.
 * Activation takes the starting yaw from the object's placement and joins the scene's
 * FollowCameraSystem; deactivation and destruction leave it. Each follow() picks a target, turns
 * the yaw, casts a sphere from the look point towards the wanted place, then sets position and
 * aim. Yaw and reach carry over between calls, and a pending snap skips their easing once.
 */
#include "platform/character/follow_camera.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/services/debug_log.h"
#include "platform/character/follow_camera_system.h"
#include "platform/physics/physics_world.h"
#include "platform/core/field_checks.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace platform {

namespace {
constexpr Vec3 kUp{0, 1, 0};
}  // namespace

void FollowCamera::on_created() {
    const char* cls = "FollowCamera";
    keep_at_least(*this, cls, "distance", distance, 0.0f);
    keep_at_least(*this, cls, "smoothing", smoothing, 0.0f);
    keep_at_least(*this, cls, "collision_radius", collision_radius, 0.01f);
    keep_at_least(*this, cls, "min_distance", min_distance, 0.0f);
    keep_at_least(*this, cls, "yaw_speed", yaw_speed, 0.0f);
}

void FollowCamera::on_activated() {
    // The author's placement gives the yaw the camera starts with.
    yaw_ = yaw_degrees(object().forward());
    snap_ = true;
    if (auto* sys = scene().system<FollowCameraSystem>()) sys->add(*this);
}

void FollowCamera::on_deactivated() {
    if (auto* sys = scene().system<FollowCameraSystem>()) sys->remove(*this);
}

void FollowCamera::on_destroyed() {
    if (auto* sys = scene().system<FollowCameraSystem>()) sys->remove(*this);
}

// Prefers a live target, then the first live entry of targets. With none live it falls back to
// target even if hidden, so null comes back only when target itself is empty.
const SceneObject* FollowCamera::followed() const {
    if (const SceneObject* t = target.get(); t && t->live()) return t;
    for (const ObjectRef& r : targets) {
        if (const SceneObject* t = r.get(); t && t->live()) return t;
    }
    return target.get();
}

void FollowCamera::follow(float delta) {
    const SceneObject* t = followed();
    if (!t) return;
    if (follow_yaw) {
        const Vec3 f = t->forward();
        if (std::fabs(f.x) + std::fabs(f.z) > 1e-4f) {
            const float want = yaw_degrees(f);
            // Wrapping picks the shorter way round: from 170 to -170 the raw difference is -340,
            // which becomes a turn of +20.
            const float turn = wrap180(want - yaw_);
            const float step = std::max(yaw_speed, 0.0f) * delta;
            yaw_ = (snap_ || std::fabs(turn) <= step) ? want : yaw_ + (turn > 0 ? step : -step);
            yaw_ = wrap180(yaw_);
        }
    }
    const Vec3 look = t->position() + kUp * look_height;
    const Quat turn = Quat::axis_angle(kUp, yaw_);
    // The wanted place relative to the look point.
    const Vec3 offset = turn * Vec3{0, height - look_height, -distance};
    const float want = length(offset);
    const Vec3 dir = want > 1e-4f ? offset / want : Vec3{0, 0, -1};
    // Capped at the wanted length, so min_distance cannot push the camera out beyond it.
    const float least = std::clamp(min_distance, 0.0f, want);

    // The sphere stops at the first solid body that is not the target.
    float allowed = want;
    if (PhysicsWorld* world = PhysicsWorld::of(scene()); world && want > 1e-4f) {
        QueryFilter filter;
        filter.ignore = t;
        filter.hit_dynamic = false;  // loose bodies rolling past do not shove the camera about
        filter.hit_kinematic = moving_bodies_block;
        if (auto hit = world->sphere_cast(look, look + dir * want, std::max(collision_radius, 0.01f), filter))
            allowed = std::max(least, hit->distance);
    }

    if (snap_ || smoothing <= 0) {
        reach_ = allowed;
    } else if (allowed < reach_) {
        reach_ = allowed;  // coming in is immediate: never through a wall
    } else if (delta > 0) {
        // Closes the gap by a share that depends on elapsed time, not frame count: with delta
        // equal to smoothing, a reach of 2 towards 5 becomes about 3.9.
        reach_ = allowed + (reach_ - allowed) * std::exp(-delta / smoothing);
    }
    // Cleared only here, so a call that finds no target leaves the snap pending.
    snap_ = false;
    object().set_position(look + dir * reach_);
    object().look_at(look + turn * Vec3{0, 0, look_ahead}, kUp);
}

}  // namespace platform
