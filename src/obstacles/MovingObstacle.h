// The base of the obstacles that move by a rule of their own: the swings
// (Rotate_balls, Fan_rotation), the spinner (rotatescr), the slider
// (cubesScript) and the shuttles (cubes2Script, cubes2Script1).
//
// Each foresees its own motion: `pose_at(t)` is the world pose its rule gives
// its object `t` seconds of game time from now, worked out from the
// component's current state without changing anything, by the very code its
// frame tick runs, so what is foreseen and what happens cannot part.
//   - Rules of the game clock (slider, shuttles) are evaluated at the clock's
//     time plus t.
//   - Rules stepped by each frame tick (swings, spinner) take the frame ticks
//     that fit in t (to the nearest whole one) at the duration of the last
//     frame (1/60 s before any frame has run).
// Called between two frames, pose_at(k * frame) is the pose after k more
// frames. Not foreseen: developer keys pressed later, a parent that moves, a
// pause.
#pragma once

#include "obstacles/Pose.h"
#include "platform/core/component.h"

namespace obstacles {

class MovingObstacle : public platform::Component {
public:
    virtual Pose pose_at(float t) const = 0;
    // pose_at(k * step) for k = 0 .. count - 1 into out[k], in one pass.
    virtual void poses_at(float step, int count, Pose* out) const;

    // The frame duration the frame-stepped forecasts assume.
    float forecast_frame_time() const;
    // Frame ticks in `t` seconds of frames of `frame` seconds, to the nearest.
    static int frame_ticks(float t, float frame);
};

}  // namespace obstacles
