// Poses a character procedurally (idle, run, jump, fall) while it is on. On a
// ragdoll: on holds the bodies kinematic in the animated pose, off lets them
// fall limp under physics (see ragdoll.h).
//
// The state comes from the object's own motion, measured each frame: running
// above `run_speed` on the ground, jumping while rising, falling while
// dropping. A mover that knows better (the third-person character's ground
// check) reports the ground with report_ground() before the animator's frame
// tick; without reports, a body that moves vertically faster than
// `air_speed` counts as airborne. A jump of more than `teleport_speed` in one
// frame is a placement by a script and is not counted as motion.
//
// The pose is data: limbs() gives the joint angles of the current frame
// (degrees), which the renderer draws and the ragdoll follows. Off, the
// animator keeps its last pose and stops measuring.
#pragma once

#include <cstdint>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

enum class Pose : int { Idle, Run, Jump, Fall };

// Joint angles of a character, in degrees, in the character's own axes
// (forward +Z, up +Y, right +X). Swings turn a limb forward when positive;
// `*_arm_raise` lifts an arm sideways away from the body; `*_knee` folds the
// lower leg backwards and `*_elbow` the forearm forwards; `lean` tips the
// upper body forward about the waist; `bob` lifts the whole body, in
// fractions of its height.
struct LimbPose {
    float left_arm_swing = 0, right_arm_swing = 0;
    float left_arm_raise = 0, right_arm_raise = 0;
    float left_elbow = 0, right_elbow = 0;
    float left_leg_swing = 0, right_leg_swing = 0;
    float left_knee = 0, right_knee = 0;
    float lean = 0;
    float bob = 0;
};

// The procedural pose of a state `phase_s` seconds into its cycle; `stride`
// scales the running cycle's rate (1 at a brisk run).
LimbPose limb_pose(Pose pose, float phase_s, float stride = 1.0f);

class Animator : public Component {
public:
    float run_speed = 0.4f;       // m/s of horizontal motion from which it runs
    float stride_speed = 4.0f;    // m/s at which the run cycle plays at its own rate
    float air_speed = 1.5f;       // m/s of vertical motion that counts as airborne without reports
    float teleport_speed = 30.0f; // m/s; faster is a placement, not motion

    bool enabled() const { return enabled_; }
    // Switching on again restarts the cycle; a ragdoll on the same object
    // snaps back into the pose at once (see ragdoll.h).
    void set_enabled(bool on);
    Pose pose = Pose::Idle;
    float phase = 0;  // seconds into the current pose's cycle

    const LimbPose& limbs() const { return limbs_; }
    // The object's motion measured in the last frame tick (m/s); kept while off
    // or hidden, so it tells how the object moved when last seen.
    Vec3 velocity() const { return velocity_; }
    // Carries on from another animator's pose: its state, its place in the
    // cycle and its limbs (a ragdoll standing in for a character).
    void take_pose(const Animator& from);
    // Whether the mover stands on the ground this frame (see above).
    void report_ground(bool grounded);

    static void describe(Describer<Animator>& d) {
        d.field("enabled", &Animator::enabled_);
        d.field("run_speed", &Animator::run_speed);
        d.field("stride_speed", &Animator::stride_speed);
        d.field("air_speed", &Animator::air_speed);
        d.field("teleport_speed", &Animator::teleport_speed);
    }

    void on_activated() override;
    void on_frame(float delta) override;

private:
    void set_pose(Pose p);

    bool enabled_ = true;
    LimbPose limbs_{};
    Vec3 velocity_{};
    Vec3 last_position_{};
    bool has_last_ = false;
    bool ground_reported_ = false;
    bool grounded_ = true;
    std::uint64_t report_frame_ = 0;
};

}  // namespace platform
