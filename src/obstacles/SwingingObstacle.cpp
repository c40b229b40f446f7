/*
 * Advances Euler angles by a band rule, one tick at a time. The frame tick copies the fields into
 * a State, steps it, stores it back and writes the rotation; forecasts step a similar copy and
 * discard it, so the component stays untouched.
 */
#include "obstacles/SwingingObstacle.h"

#include "platform/core/input.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace obstacles {

void SwingingObstacle::swing(State& s, float delta) const {
    float& factor = axis_ == Axis::X ? s.factors.x : s.factors.z;
    // The factor is settled before the angles move. From angle 0 with factor 0 at 60 degrees per
    // second, a 0.02 s tick sets -1 and ends at -1.2.
    factor = band_factor(axis_ == Axis::X ? s.angles.x : s.angles.z, factor);
    s.angles += s.factors * delta * rotationSpeed;
}

void SwingingObstacle::on_frame(float delta) {
    if (const platform::Input* in = services().input) {
        // A flip turns -1 into 2, so inside the band the swing climbs at double speed until the
        // band sets the factor again.
        if (in->key_went_down("x")) x = 1 - x;
        if (in->key_went_down("y")) y = 1 - y;
        if (in->key_went_down("z")) z = 1 - z;
    }
    State s = state();
    swing(s, delta);
    currentEulerAngles = s.angles;
    x = s.factors.x;
    y = s.factors.y;
    z = s.factors.z;
    object().set_euler(currentEulerAngles);
}

platform::Vec3 SwingingObstacle::angles_after(int frames, float delta) const {
    State s = state();
    for (int i = 0; i < frames; ++i) swing(s, delta);
    return s.angles;
}

platform::Quat SwingingObstacle::rotation_of(const State& s) {
    // What set_euler leaves on an object without a parent.
    return platform::normalized(platform::Quat::euler(s.angles));
}

Pose SwingingObstacle::pose_at(float t) const {
    const float frame = forecast_frame_time();
    State s = state();
    // The ticks must be replayed one by one, because each turn depends on the angle the previous
    // tick left.
    for (int i = frame_ticks(t, frame); i > 0; --i) swing(s, frame);
    return {object().position(), rotation_of(s)};
}

void SwingingObstacle::poses_at(float step, int count, Pose* out) const {
    const float frame = forecast_frame_time();
    const platform::Vec3 position = object().position();
    State s = state();
    int done = 0;
    for (int k = 0; k < count; ++k) {
        // The state and done carry over between samples, so no tick is replayed. With step 0.05
        // and 1/60 s frames the totals are 0, 3, 6, and each later sample adds 3 ticks.
        for (const int ticks = frame_ticks(static_cast<float>(k) * step, frame); done < ticks; ++done) swing(s, frame);
        out[k] = {position, rotation_of(s)};
    }
}

}  // namespace obstacles
