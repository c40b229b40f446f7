/*
 * Turns the object's measured motion into joint angles. Each frame on_frame() compares the
 * position with last_position_, chooses a pose from that velocity and any recent ground report,
 * advances phase and stores the result of limb_pose() in limbs_. While has_last_ is false the
 * velocity counts as zero, so activation and switching on clear it to discard movement made in
 * between.
 */
#include "platform/character/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/character/ragdoll.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace platform {

namespace {
constexpr float kTwoPi = 6.28318530718f;
// A report made in frame 10 counts up to frame 13; from frame 14 vertical speed decides again.
constexpr std::uint64_t kReportFrames = 3;  // a ground report holds this many frames
}  // namespace

LimbPose limb_pose(Pose pose, float t, float stride) {
    LimbPose p;
    switch (pose) {
        case Pose::Idle: {
            // Slow breathing: arms a little out, shoulders rising and falling.
            const float s = std::sin(kTwoPi * 0.4f * t);
            // Raise stays between 4 and 8 degrees, and one breath takes 2.5 seconds.
            p.left_arm_raise = p.right_arm_raise = 6 + 2 * s;
            p.left_elbow = p.right_elbow = 10;
            p.bob = 0.004f * s;
            break;
        }
        case Pose::Run: {
            // 1.5 strides a second at `stride` 1; legs and arms in opposition.
            const float a = kTwoPi * 1.5f * t * stride;
            const float s = std::sin(a), c = std::cos(a);
            p.left_leg_swing = 40 * s;
            p.right_leg_swing = -40 * s;
            // Each knee folds during only half of the cycle: at c = -1 the left is at 65 degrees
            // and the right at 15.
            p.left_knee = 15 + 50 * std::max(0.0f, -c);
            p.right_knee = 15 + 50 * std::max(0.0f, c);
            p.left_arm_swing = -40 * s;
            p.right_arm_swing = 40 * s;
            p.left_arm_raise = p.right_arm_raise = 8;
            p.left_elbow = p.right_elbow = 75;
            p.lean = 12;
            p.bob = 0.02f * std::fabs(s);
            break;
        }
        case Pose::Jump: {
            // Arms thrown up, one knee drawn in.
            p.left_arm_swing = p.right_arm_swing = 150;
            p.left_arm_raise = p.right_arm_raise = 25;
            p.left_elbow = p.right_elbow = 15;
            p.left_leg_swing = 35;
            p.left_knee = 70;
            p.right_leg_swing = -10;
            p.right_knee = 25;
            p.lean = 4;
            break;
        }
        case Pose::Fall: {
            // Flailing: arms out and circling, legs pedalling.
            const float s = std::sin(kTwoPi * 3.0f * t);
            p.left_arm_raise = 75 + 20 * s;
            p.right_arm_raise = 75 - 20 * s;
            p.left_arm_swing = 25 * s;
            p.right_arm_swing = -25 * s;
            p.left_elbow = p.right_elbow = 30;
            p.left_leg_swing = 20 * s;
            p.right_leg_swing = -20 * s;
            p.left_knee = p.right_knee = 30;
            p.lean = -10;
            break;
        }
    }
    return p;
}

void Animator::set_enabled(bool on) {
    // A repeated call must not reset the motion or notify the ragdoll again.
    if (enabled_ == on) return;
    enabled_ = on;
    if (on) {
        has_last_ = false;  // the object may have been moved while off
        velocity_ = {};
        set_pose(Pose::Idle);
        // Refreshed before the ragdoll is told below, so limbs() no longer holds the pose kept
        // while off.
        limbs_ = limb_pose(pose, phase);
    }
    if (auto* ragdoll = object().get<Ragdoll>()) ragdoll->animator_switched(on);
}

void Animator::take_pose(const Animator& from) {
    pose = from.pose;
    phase = from.phase;
    limbs_ = from.limbs_;
    velocity_ = from.velocity_;
    last_position_ = object().position();  // the next frame measures our own motion from here
    has_last_ = true;
}

void Animator::report_ground(bool grounded) {
    ground_reported_ = true;
    grounded_ = grounded;
    report_frame_ = scene().clock().frame;
}

void Animator::on_activated() {
    has_last_ = false;
    velocity_ = {};
    limbs_ = limb_pose(pose, phase);
}

void Animator::set_pose(Pose p) {
    // on_frame() calls this every frame; without the early return phase would go back to 0 each
    // time and the cycle would freeze.
    if (p == pose) return;
    pose = p;
    phase = 0;
}

void Animator::on_frame(float delta) {
    // A zero delta would divide by zero below.
    if (!enabled_ || delta <= 0) return;
    const Vec3 at = object().position();
    Vec3 v{};
    if (has_last_) {
        v = (at - last_position_) / delta;
        // Moving 0.6 m in 1/60 s gives 36 m/s, above the default 30, and so reads as standing
        // still.
        if (length(v) > teleport_speed) v = {};
    }
    last_position_ = at;
    has_last_ = true;
    velocity_ = v;

    const float flat = std::sqrt(v.x * v.x + v.z * v.z);
    const bool reported = ground_reported_ && scene().clock().frame - report_frame_ <= kReportFrames;
    const bool airborne = reported ? !grounded_ : std::fabs(v.y) > air_speed;
    if (airborne) {
        set_pose(v.y > 0 ? Pose::Jump : Pose::Fall);
    } else {
        set_pose(flat > run_speed ? Pose::Run : Pose::Idle);
    }
    // The rate scales phase instead of being passed as stride, so a change of speed alters the
    // pace without making the legs jump. With stride_speed 4, 3 m/s gives 0.75 and 8 m/s is capped
    // at 1.8.
    const float rate = pose == Pose::Run ? clampf(flat / std::max(stride_speed, 0.1f), 0.5f, 1.8f) : 1.0f;
    phase += delta * rate;
    limbs_ = limb_pose(pose, phase);
}

}  // namespace platform
