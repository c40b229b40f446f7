// Slides a block back and forth along the world X axis, from where it stood on
// its first frame to 5 units further in +X, at 4 units per second.
//
// The motion is a function of the game clock, not of a time of its own: the
// block is at min + ping-pong(4 t, 5) at clock time t, so blocks shown at
// different moments move in step, and on its first frame a block jumps to that
// point rather than starting at `min`. Y and Z are left as they are.
#pragma once

#include "obstacles/MovingObstacle.h"
#include "platform/core/class_info.h"

namespace obstacles {

class cubesScript : public MovingObstacle {
public:
    float min = 0;  // world X on the first frame (a scene value is overwritten); left end
    float max = 0;  // min + 5; right end

    void on_first_frame() override;
    void on_frame(float delta) override;

    // World X of the block at game clock time `clock`.
    float x_at_clock(float clock) const;
    Pose pose_at(float t) const override;
    void poses_at(float step, int count, Pose* out) const override;

    static void describe(platform::Describer<cubesScript>& d);
};

}  // namespace obstacles
