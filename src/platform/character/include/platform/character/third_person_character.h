// The player's character: runs from the move input relative to the camera,
// turns towards where it goes, jumps, walks slopes and steps.
//
// It is a dynamic physics body (a RigidBody with frozen rotation and an
// upright CapsuleCollider, both added and set up when the character is
// created), so walls stop it, obstacles push it and knock into it, and
// trigger volumes see it. The object's origin is at the feet. The capsule
// floats `step_height` above the feet: a ground probe below it holds the
// feet on the ground like a stiff spring, so steps up to `step_height` and
// slopes up to `max_slope` are walked over while anything taller meets the
// capsule. Steeper ground is not ground: the character slides off it and
// cannot run up it. Gravity acts only while it is in the air.
//
// Each physics step (before the world step):
//   - move input (Services::input move_x, move_y) is turned by the yaw of the
//     camera (`camera`, or else the live Camera with the highest depth);
//   - the horizontal velocity is steered towards move * move_speed at
//     `acceleration` (times `air_control` in the air), so a push from an
//     obstacle dies away instead of being cancelled;
//   - a jump pressed (Services::input jump, remembered for `jump_buffer`
//     seconds) leaves the ground at `jump_speed`;
//   - the object turns towards the move direction at `turn_speed`.
// Input reaches the character only while its `controls` object (the on-screen
// controls) is live, whatever device it comes from: with the controls hidden
// the move counts as none and jump presses are dropped, so the character
// steers to a stand where it is. Without `controls` input always reaches it.
// A jump pressed while no game time passes (pause) is dropped too.
// The body uses continuous collision, so it cannot pass through a thin wall
// at top speed. An Animator on the object is told whether it is grounded.
// Pause (time scale 0) runs no physics step: the character holds still.
#pragma once

#include <cstdint>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace platform {

class RigidBody;
class CapsuleCollider;

class ThirdPersonCharacter : public Component {
public:
    float move_speed = 5.0f;     // m/s at full input
    float acceleration = 40.0f;  // m/s^2 of horizontal steering on the ground
    float air_control = 0.3f;    // share of `acceleration` in the air
    float jump_speed = 5.0f;     // m/s upwards at take-off (about 1.3 m high)
    float jump_buffer = 0.15f;   // s a jump press waits for the ground
    float turn_speed = 720.0f;   // deg/s
    float radius = 0.35f;        // m, the capsule's
    float height = 1.8f;         // m, feet to the top of the capsule
    float step_height = 0.3f;    // m, steps up to this are walked over
    float max_slope = 45.0f;     // degrees, steeper ground is not walkable
    float ground_snap = 0.35f;   // m, ground this far below the feet still holds them
    float mass = 70.0f;          // kg
    ObjectRef camera;            // whose yaw the input is relative to; none: the live camera
    ObjectRef controls;          // input counts only while this is live; none: always

    static void describe(Describer<ThirdPersonCharacter>& d) {
        d.field("move_speed", &ThirdPersonCharacter::move_speed);
        d.field("acceleration", &ThirdPersonCharacter::acceleration);
        d.field("air_control", &ThirdPersonCharacter::air_control);
        d.field("jump_speed", &ThirdPersonCharacter::jump_speed);
        d.field("jump_buffer", &ThirdPersonCharacter::jump_buffer);
        d.field("turn_speed", &ThirdPersonCharacter::turn_speed);
        d.field("radius", &ThirdPersonCharacter::radius);
        d.field("height", &ThirdPersonCharacter::height);
        d.field("step_height", &ThirdPersonCharacter::step_height);
        d.field("max_slope", &ThirdPersonCharacter::max_slope);
        d.field("ground_snap", &ThirdPersonCharacter::ground_snap);
        d.field("mass", &ThirdPersonCharacter::mass);
        d.field("camera", &ThirdPersonCharacter::camera);
        d.field("controls", &ThirdPersonCharacter::controls);
    }

    bool grounded() const { return grounded_; }
    // Whether input reaches the character now (see `controls`).
    bool accepts_input() const;
    // The body's velocity after the last step (m/s).
    Vec3 velocity() const;

    void on_created() override;
    void on_activated() override;
    void on_physics(float delta) override;
    void on_frame(float delta) override;

private:
    struct Ground {
        bool found = false;
        float y = 0;
        Vec3 normal{0, 1, 0};
        bool steep = false;   // touching ground too steep to stand on
        Vec3 steep_normal{};
    };
    Ground probe() const;
    Vec3 camera_relative(float x, float y) const;
    void latch_jump();

    Ref<RigidBody> body_;
    bool grounded_ = false;
    Vec3 ground_normal_{0, 1, 0};
    Vec3 move_dir_{};
    float jump_wait_ = 0;     // s a press is still good for
    float no_snap_ = 0;       // s after a take-off in which the ground does not hold
    std::uint64_t press_frame_ = ~0ull;
};

}  // namespace platform
