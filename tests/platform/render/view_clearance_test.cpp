/*
 * Checks two questions about a placed shape: whether it should be left out of the picture because
 * it is in the camera's way, and how far along a segment it is first met. A table of cases feeds
 * shape_blocks_view() an eye and sometimes a point to look at, while the second test calls
 * shape_segment_hit() directly. Both take a size and a model matrix, so a shape's real extent is
 * its size times the matrix's scale.
 */
#include <gtest/gtest.h>

#include "platform/render/view_clearance.h"

using namespace platform;

namespace {

struct Case {
    const char* name;
    const char* shape;
    Vec3 size;
    Vec3 at;
    Quat turn;
    Vec3 scale;
    Vec3 eye;
    bool with_look;  // a runner at the origin, looked at 1.2 m up
    bool left_out;
};

TEST(ViewClearance, ShapesTheCameraIsInOrThatStandBeforeTheRunnerAreLeftOut) {
    const Quat none{};
    // Turns the beam's length towards (1, 0, -1). With its centre at (3, 0, -3) from the eye, the
    // eye is 4.24 along it, within the half length of 4.7. With the centre at (3, 0, 3) the eye is
    // 4.24 to its side.
    const Quat yaw45 = Quat::axis_angle({0, 1, 0}, 45);
    const Vec3 one{1, 1, 1};
    const Vec3 behind{0, 3.2f, -6.5f};  // where a follow camera sits
    // The 1.4 balls have radius 0.7. An eye 0.75 from the centre is 0.05 off the surface, within
    // the 0.1 passed below, so the ball goes; at 1.7 it is a full 1.0 clear and stays.
    const Case cases[] = {
        {"eye inside a ball", "sphere", {1.4f, 1.4f, 1.4f}, behind + Vec3{0.3f, 0, 0}, none, one, behind, false, true},
        {"eye a hand's width off a ball: the near plane cuts in", "sphere", {1.4f, 1.4f, 1.4f}, behind + Vec3{0.75f, 0, 0},
         none, one, behind, false, true},
        {"eye a metre off a ball", "sphere", {1.4f, 1.4f, 1.4f}, behind + Vec3{1.7f, 0, 0}, none, one, behind, false, false},
        {"a ball between the camera and the runner", "sphere", {1.4f, 1.4f, 1.4f}, {0, 2.4f, -3}, none, one, behind, true,
         true},
        {"the same ball with no runner to keep in view", "sphere", {1.4f, 1.4f, 1.4f}, {0, 2.4f, -3}, none, one, behind,
         false, false},
        {"a ball beside the line of sight", "sphere", {1.4f, 1.4f, 1.4f}, {2.5f, 2.4f, -3}, none, one, behind, true, false},
        {"a scaled unit ball (scale 2) with the eye in it", "sphere", one, behind + Vec3{0.8f, 0, 0}, none, {2, 2, 2},
         behind, false, true},
        {"inside a gantry post", "cylinder", {0.3f, 7, 0.3f}, behind + Vec3{0.1f, 0, 0}, none, one, behind, false, true},
        {"inside a turned beam's end", "box", {9.4f, 0.3f, 0.3f}, behind + Vec3{3.0f, 0, -3.0f}, yaw45, one, behind, false,
         true},
        {"beside the same beam's end", "box", {9.4f, 0.3f, 0.3f}, behind + Vec3{3.0f, 0, 3.0f}, yaw45, one, behind, false,
         false},
        {"the floor under the runner", "box", one, {0, -0.5f, 0}, none, {6, 1, 40}, behind, true, false},
        {"a platform the runner stands on, the look point in it", "box", {2, 2.4f, 2}, {0, 0.5f, 0}, none, one, behind, true,
         false},
        {"a figure is never left out", "humanoid", {0.6f, 1.8f, 0.35f}, behind, none, one, behind, true, false},
    };
    const Vec3 look{0, 1.2f, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mat4 model = Mat4::trs(c.at, c.turn, c.scale);
        // A null look point leaves only the space around the eye to decide; that is how the same
        // ball is left out in one row and kept in the next.
        EXPECT_EQ(shape_blocks_view(c.shape, c.size, model, c.eye, 0.1f, c.with_look ? &look : nullptr), c.left_out);
    }
}

TEST(ViewClearance, ASegmentEntersABoxAndABallWhereItMeetsThem) {
    // Size 2 centred on z = 5 spans z from 4 to 6. The expected 4.0 on a segment 10 long shows
    // that the result is a distance, not a fraction.
    const Mat4 box = Mat4::trs({0, 0, 5}, {}, {1, 1, 1});
    auto hit = shape_segment_hit("box", {2, 2, 2}, box, {0, 0, 0}, {0, 0, 10});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(*hit, 4.0f, 1e-4f);
    EXPECT_FALSE(shape_segment_hit("box", {2, 2, 2}, box, {0, 0, 0}, {0, 0, 3.9f}));  // stops short
    EXPECT_FALSE(shape_segment_hit("box", {2, 2, 2}, box, {2, 0, 0}, {2, 0, 10}));    // passes beside
    // The same matrix with a ball of radius 1 puts its nearest point at z = 4 as well.
    hit = shape_segment_hit("sphere", {2, 2, 2}, box, {0, 0, 0}, {0, 0, 10});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(*hit, 4.0f, 1e-4f);
    hit = shape_segment_hit("sphere", {2, 2, 2}, box, {0, 0, 5}, {0, 0, 10});  // from inside
    ASSERT_TRUE(hit);
    // A start inside counts as met at once, not at the far side where the segment leaves.
    EXPECT_EQ(*hit, 0.0f);
}

}  // namespace
