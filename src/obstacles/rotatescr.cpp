/*
 * Turns the object a fixed step per frame tick and forecasts its later poses. The forecasts replay
 * the same multiplication tick by tick on a copy of the present local rotation, so they leave the
 * object unchanged.
 */
#include "obstacles/rotatescr.h"

#include "platform/core/scene_object.h"

namespace obstacles {

using platform::Quat;

void rotatescr::describe(platform::Describer<rotatescr>& d) { d.field("speed", &rotatescr::speed); }

void rotatescr::on_frame(float) { object().set_local_rotation(object().local_rotation() * frame_turn()); }

Quat rotatescr::local_rotation_after(int frames) const {
    const Quat turn = frame_turn();
    Quat q = object().local_rotation();
    for (int i = 0; i < frames; ++i) q = tick(q, turn);
    return q;
}

// Without a parent the rotation is the default Quat and pose() returns the local rotation
// untouched.
rotatescr::Mount rotatescr::mount() const {
    const platform::SceneObject* parent = object().parent();
    return {object().position(), parent != nullptr, parent ? parent->rotation() : Quat{}};
}

Pose rotatescr::Mount::pose(const Quat& local) const {
    return {position, parented ? platform::normalized(parent_rotation * local) : local};
}

Pose rotatescr::pose_at(float t) const {
    return mount().pose(local_rotation_after(frame_ticks(t, forecast_frame_time())));
}

void rotatescr::poses_at(float step, int count, Pose* out) const {
    const float frame = forecast_frame_time();
    const Mount m = mount();
    const Quat turn = frame_turn();
    Quat q = object().local_rotation();
    int done = 0;
    for (int k = 0; k < count; ++k) {
        // `done` carries over between samples, so ticks of 0, 3 and 6 cost six turns in all, not
        // nine. This relies on tick counts that do not fall as k grows.
        for (const int ticks = frame_ticks(static_cast<float>(k) * step, frame); done < ticks; ++done) q = tick(q, turn);
        out[k] = m.pose(q);
    }
}

}  // namespace obstacles
