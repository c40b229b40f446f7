// Spins an obstacle about its own forward axis by `speed` degrees every frame
// tick. The step is per frame, not per second: the spin follows the frame rate
// and goes on while the game is paused (frame ticks still run then).
#pragma once

#include "obstacles/MovingObstacle.h"
#include "platform/core/class_info.h"
#include "platform/core/math.h"

namespace obstacles {

class rotatescr : public MovingObstacle {
public:
    float speed = 0;  // degrees per frame tick about the own forward (Z) axis

    void on_frame(float delta) override;

    // One frame tick's turn, applied after the local rotation.
    platform::Quat frame_turn() const { return platform::Quat::euler({0, 0, speed}); }
    // The local rotation after `frames` more frame ticks.
    platform::Quat local_rotation_after(int frames) const;
    Pose pose_at(float t) const override;
    void poses_at(float step, int count, Pose* out) const override;

    static void describe(platform::Describer<rotatescr>& d);

private:
    // The transform keeps its local rotation normalized: one tick from `local`.
    static platform::Quat tick(const platform::Quat& local, const platform::Quat& turn) {
        return platform::normalized(local * turn);
    }
    // Where the spinner hangs: the pose a local rotation gives it, read as
    // SceneObject::rotation() reads it.
    struct Mount {
        platform::Vec3 position;
        bool parented;
        platform::Quat parent_rotation;
        Pose pose(const platform::Quat& local) const;
    };
    Mount mount() const;
};

}  // namespace obstacles
