// Moves a block back and forth between two world points, crossing one way in
// 1 / speed seconds of game clock: at clock time t it is at
// lerp(pos1, pos2, ping-pong(t speed, 1)). All three coordinates are driven,
// so the placed position is replaced on the first frame.
//
// cubes2Script and cubes2Script1 are this same component under two names (a
// block carries one or the other).
#pragma once

#include "obstacles/MovingObstacle.h"
#include "platform/core/class_info.h"
#include "platform/core/math.h"

namespace obstacles {

class Shuttle : public MovingObstacle {
public:
    platform::Vec3 pos1{-4, 0, 0};  // one end of the path, world position
    platform::Vec3 pos2{4, 0, 0};   // other end, world position
    float speed = 0;                // one-way traversals per second; 0 keeps it at pos1

    void on_frame(float delta) override;

    // World position of the block at game clock time `clock`.
    platform::Vec3 position_at_clock(float clock) const;
    Pose pose_at(float t) const override;
    void poses_at(float step, int count, Pose* out) const override;

protected:
    template <class T>
    static void describe_shuttle(platform::Describer<T>& d) {
        d.field("pos1", &T::pos1);
        d.field("pos2", &T::pos2);
        d.field("speed", &T::speed);
    }
};

}  // namespace obstacles
