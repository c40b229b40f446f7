/*
 * Moves an object by spending speed * delta metres per frame along its waypoints. next_ is the
 * index being headed for, and pos_, not the object's transform, is the starting point of each
 * frame's travel.
 */
#include "platform/character/path_mover.h"

#include "platform/core/scene_object.h"

namespace platform {

void PathMover::Restart() {
    started_ = true;
    finished_ = false;
    next_ = 1;
    if (!waypoints.empty() && waypoints[0]) object().set_position(waypoints[0]->position());
    // Read back from the object, so an empty first waypoint starts the path where the object
    // stands.
    pos_ = object().position();
    if (waypoints.size() < 2) {
        finished_ = true;
        next_ = waypoints.size();
        return;
    }
    if (waypoints[1] && waypoints[0]) face(waypoints[1]->position() - waypoints[0]->position());
}

void PathMover::on_activated() {
    // The first activation must restart regardless, since pos_ has no place on the path yet.
    if (restart_on_activate || !started_) Restart();
}

void PathMover::face(const Vec3& travel_dir) {
    if (look_at) {
        const Vec3 target = look_at->position();
        if (length(target - object().position()) > 1e-4f) object().look_at(target);
        return;
    }
    const Vec3 flat = travel_dir;
    if (length(flat) > 1e-4f) object().look_at(object().position() + flat);
}

void PathMover::on_frame(float delta) {
    if (finished_ || waypoints.size() < 2) {
        if (started_ && waypoints.size() >= 2) object().set_position(pos_);  // held, whatever its parent does
        if (look_at) face({});
        return;
    }
    float left = speed * delta;
    Vec3 pos = pos_;
    Vec3 dir{};
    // Walk along the path, through as many waypoints as this frame's distance covers.
    for (int guard = 0; guard < 64 && left > 0; ++guard) {
        if (next_ >= waypoints.size()) {
            if (!loop) {
                finished_ = true;
                break;
            }
            // When looping over empty or coinciding waypoints `left` may never shrink; the limit
            // of 64 passes ends the loop.
            next_ = 0;
        }
        if (!waypoints[next_]) {  // an empty entry is skipped
            ++next_;
            continue;
        }
        const Vec3 goal = waypoints[next_]->position();
        const Vec3 to = goal - pos;
        const float d = length(to);
        if (d > 1e-6f) dir = to / d;
        // With 0.5 m to spend and a waypoint 0.2 m away, 0.3 m carries over to the next stretch.
        if (d <= left) {
            pos = goal;
            left -= d;
            ++next_;
            if (next_ >= waypoints.size() && !loop) {
                finished_ = true;
                break;
            }
        } else {
            pos = pos + dir * left;
            left = 0;
        }
    }
    pos_ = pos;
    object().set_position(pos);
    face(dir);
}

}  // namespace platform
