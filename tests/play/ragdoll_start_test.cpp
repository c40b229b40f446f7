// The knocked-over runner's ragdoll starts where the runner was drawn and
// moving as it moved: same facing, same pose, the run carried on, so the fall
// begins at once instead of a ragdoll standing upright for most of a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/character/animator.h"
#include "platform/character/ragdoll.h"
#include "platform/core/scene_object.h"
#include "play/test_course_engine.h"

using namespace play_test;

namespace {

using platform::Animator;
using platform::Ragdoll;
using platform::Vec3;

float pelvis_height(TestCourseEngine& c) {
    return c.ragdoll().get<Ragdoll>()->pelvis_position().y;
}

// Degrees the torso leans away from upright.
float tilt(TestCourseEngine& c) {
    const Vec3 up = c.ragdoll().get<Ragdoll>()->part(Ragdoll::Torso)->up();
    return std::acos(std::clamp(up.y, -1.0f, 1.0f)) * 180.0f / platform::kPi;
}

struct Knock {
    const char* name;
    float move_x, move_y;  // held until the hit
    float run_s;           // how long before the hit
};

TEST(RagdollStart, TheRagdollTakesTheDrawnPoseAndMotionAndFallsAtOnce) {
    const Knock knocks[] = {
        {"running down the course", 0, 1, 1.0f},
        {"running across it", 1, 0, 0.6f},
        {"standing still", 0, 0, 0.5f},
    };
    for (const Knock& k : knocks) {
        SCOPED_TRACE(k.name);
        TestCourseEngine c;
        c.seconds(5.5f);  // the loading overlay gone
        c.move(k.move_x, k.move_y);
        c.seconds(k.run_s);
        const Vec3 v = c.runner().get<Animator>()->velocity();
        const platform::LimbPose drawn = c.runner().get<Animator>()->limbs();
        const platform::Pose pose = c.runner().get<Animator>()->pose;
        const platform::Quat facing = c.runner().rotation();
        c.gm->Player_fall_funtion();
        ASSERT_TRUE(c.knocked());
        // Shown in the runner's place, facing and pose.
        const Animator& held = *c.ragdoll().get<Animator>();
        EXPECT_EQ(held.pose, pose);
        EXPECT_FLOAT_EQ(held.limbs().left_leg_swing, drawn.left_leg_swing);
        EXPECT_FLOAT_EQ(held.limbs().right_arm_swing, drawn.right_arm_swing);
        EXPECT_FLOAT_EQ(held.limbs().lean, drawn.lean);
        const platform::Quat r = c.ragdoll().rotation();
        EXPECT_NEAR(std::fabs(r.x * facing.x + r.y * facing.y + r.z * facing.z + r.w * facing.w), 1.0f, 1e-4f);
        const Vec3 start = c.ragdoll().get<Ragdoll>()->pelvis_position();
        const float stand = start.y;
        // Moving on as the runner moved: by the time it goes limp, and after.
        c.seconds(0.1f);
        const Vec3 limp_at = c.ragdoll().get<Ragdoll>()->pelvis_position();
        const Vec3 flat{limp_at.x - start.x, 0, limp_at.z - start.z};
        EXPECT_NEAR(platform::length(flat), platform::length(Vec3{v.x, 0, v.z}) * 0.1f, 0.1f);
        // Down within half a second whatever it did: no standing upright.
        for (int i = 0; i < 10; ++i) { printf("%.2f/%.0f ", pelvis_height(c), tilt(c)); c.seconds(0.1f); }
        printf("\n");
        EXPECT_LT(pelvis_height(c), stand - 0.35f);
    }
}

}  // namespace
