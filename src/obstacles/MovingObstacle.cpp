/*
 * Gives the forecasts a common time base and a sampler that asks pose_at afresh for each sample.
 */
#include "obstacles/MovingObstacle.h"

#include <cmath>

#include "platform/core/scene.h"

namespace obstacles {

void MovingObstacle::poses_at(float step, int count, Pose* out) const {
    for (int k = 0; k < count; ++k) out[k] = pose_at(static_cast<float>(k) * step);
}

float MovingObstacle::forecast_frame_time() const {
    const float delta = scene().clock().delta;
    // The fallback keeps frame_ticks from dividing by zero.
    return delta > 0 ? delta : 1.0f / 60.0f;
}

int MovingObstacle::frame_ticks(float t, float frame) {
    // With 1/60 s frames, t = 0.05 gives 3; rounding absorbs float error that truncation could
    // turn into 2.
    return t > 0 ? static_cast<int>(std::round(t / frame)) : 0;
}

}  // namespace obstacles
