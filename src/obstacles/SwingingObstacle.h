// The swing of Rotate_balls (about the world X axis, 60 degrees per second)
// and Fan_rotation (about the world Z axis, 20 degrees per second): back and
// forth between about -120 and -30 degrees.
//
// The orientation lives in `currentEulerAngles`, never read back from the
// transform: whatever rotation the object has is replaced on its first frame
// tick, and any other turn is overwritten on the next one. Each frame tick the
// band looks at last frame's angle of the swinging axis, with strict bounds:
// above -30 its factor becomes -1, below -120 it becomes +1, otherwise it is
// kept; so the swing overshoots each end by at most one frame's step before
// it turns. Then every angle moves by its factor x rotationSpeed x delta.
// Developer keys X, Y and Z flip the direction factors (f = 1 - f) first.
#pragma once

#include "obstacles/MovingObstacle.h"
#include "platform/core/math.h"

namespace obstacles {

class SwingingObstacle : public MovingObstacle {
public:
    enum class Axis { X, Z };

    // Degrees per second per unit of direction factor. Fixed, not a scene setting.
    float rotationSpeed;
    // World Euler angles (degrees) written every frame; never wrapped.
    platform::Vec3 currentEulerAngles{0, 0, 0};
    // Direction factors of the three angles; the swinging axis's is driven by the band.
    float x = 0;
    float y = 0;
    float z = 0;

    static constexpr float kBandTop = -30.0f;
    static constexpr float kBandBottom = -120.0f;
    // The swinging axis's factor for this frame, from last frame's angle.
    static float band_factor(float last_angle, float factor) {
        if (last_angle > kBandTop) return -1;
        if (last_angle < kBandBottom) return 1;
        return factor;
    }

    Axis axis() const { return axis_; }

    void on_frame(float delta) override;

    // The angles after `frames` more frame ticks of `delta` seconds.
    platform::Vec3 angles_after(int frames, float delta) const;
    Pose pose_at(float t) const override;
    void poses_at(float step, int count, Pose* out) const override;

protected:
    SwingingObstacle(Axis axis, float degrees_per_second) : rotationSpeed(degrees_per_second), axis_(axis) {}

private:
    struct State {
        platform::Vec3 angles;
        platform::Vec3 factors;
    };
    State state() const { return {currentEulerAngles, {x, y, z}}; }
    // One frame tick of the swing.
    void swing(State& s, float delta) const;
    static platform::Quat rotation_of(const State& s);

    Axis axis_;
};

}  // namespace obstacles
