#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "obstacles/Fan_rotation.h"
#include "obstacles/Rotate_balls.h"
#include "obstacles/rotatescr.h"
#include "support/game_world.h"

using namespace platform;
using obstacles::Fan_rotation;
using obstacles::Rotate_balls;
using obstacles::rotatescr;
using testing_support::GameWorld;

namespace {

// Same orientation, whichever sign the quaternions carry.
bool same_rotation(const Quat& a, const Quat& b, float tol = 1e-5f) {
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(d) - 1.0f) < tol;
}

// The swing step exactly as the component computes it, in 32-bit floats.
float swing_step(float angle, float factor, float dt, float rate) { return angle + factor * dt * rate; }

TEST(RotatingObstacles, FirstFrameReplacesThePlacedRotation) {
    GameWorld w;
    auto& o = w.object("ball");
    o.set_euler({10, 20, 30});
    auto& r = w.add<Rotate_balls>(o);
    w.build(o);
    w.step();
    const float dt = w.frame_dt;
    EXPECT_EQ(r.currentEulerAngles, (Vec3{-60.0f * dt, 0, 0}));
    EXPECT_EQ(r.x, -1.0f);
    EXPECT_TRUE(same_rotation(o.rotation(), Quat::euler({-60.0f * dt, 0, 0})));
}

TEST(RotatingObstacles, RotateBallsBandDecidesTheFactorOnTheFirstFrame) {
    struct Case {
        const char* name;
        float start;         // X angle of currentEulerAngles
        float factor;        // x before the first frame
        float factor_after;  // x after it
    };
    const Case cases[] = {
        {"default start swings down", 0, 0, -1},
        {"inside the band with x 0 never swings", -75, 0, 0},
        {"below the band swings up", -150, 0, 1},
        {"exactly -30 does not turn", -30, 0, 0},
        {"exactly -120 does not turn", -120, 0, 0},
        {"inside the band keeps a set factor", -75, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameWorld w;
        auto& o = w.object("ball");
        auto& r = w.add<Rotate_balls>(o);
        r.currentEulerAngles = {c.start, 0, 0};
        r.x = c.factor;
        w.build(o);
        w.step();
        EXPECT_EQ(r.x, c.factor_after);
        EXPECT_EQ(r.currentEulerAngles.x, swing_step(c.start, c.factor_after, w.frame_dt, 60.0f));
        EXPECT_TRUE(same_rotation(o.rotation(), Quat::euler(r.currentEulerAngles)));
    }
}

TEST(RotatingObstacles, AngleInsideTheBandWithNoFactorStaysForever) {
    GameWorld w;
    auto& o = w.object("ball");
    auto& r = w.add<Rotate_balls>(o);
    r.currentEulerAngles = {-75, 0, 0};
    w.build(o);
    w.step(600);
    EXPECT_EQ(r.currentEulerAngles, (Vec3{-75, 0, 0}));
    EXPECT_EQ(r.x, 0.0f);
}

TEST(RotatingObstacles, XKeyWhileSwingingDownDoublesUpAndWhileUpStops) {
    // Swinging down (x = -1) inside the band: X makes it 2, up at twice the
    // rate until the angle rises above -30, where the band sets -1 again.
    {
        GameWorld w;
        auto& o = w.object("ball");
        auto& r = w.add<Rotate_balls>(o);
        r.currentEulerAngles = {-60, 0, 0};
        r.x = -1;
        w.build(o);
        w.key("x");
        w.step();
        EXPECT_EQ(r.x, 2.0f);
        EXPECT_EQ(r.currentEulerAngles.x, swing_step(-60, 2, w.frame_dt, 60.0f));
        float highest = r.currentEulerAngles.x;
        int frames = 0;
        while (r.x == 2.0f && frames < 600) {
            w.step();
            highest = std::max(highest, r.currentEulerAngles.x);
            ++frames;
        }
        EXPECT_EQ(r.x, -1.0f);
        EXPECT_GT(highest, -30.0f);
        EXPECT_LE(highest, -30.0f + 2.0f * w.frame_dt * 60.0f + 1e-4f);
    }
    // Swinging up (x = 1): X makes it 0 and the swing stops inside the band.
    {
        GameWorld w;
        auto& o = w.object("ball");
        auto& r = w.add<Rotate_balls>(o);
        r.currentEulerAngles = {-60, 0, 0};
        r.x = 1;
        w.build(o);
        w.key("x");
        w.step();
        EXPECT_EQ(r.x, 0.0f);
        w.step(300);
        EXPECT_EQ(r.currentEulerAngles.x, -60.0f);
        w.key("x");  // pressed again: it swings up once more
        w.step();
        EXPECT_EQ(r.x, 1.0f);
    }
}

TEST(RotatingObstacles, YAndZKeysTurnTheOtherAxesContinuously) {
    struct Case {
        const char* key;
        int axis;  // 0 x, 1 y, 2 z
    };
    for (const Case& c : {Case{"y", 1}, Case{"z", 2}}) {
        SCOPED_TRACE(c.key);
        GameWorld w;
        auto& o = w.object("ball");
        auto& r = w.add<Rotate_balls>(o);
        r.currentEulerAngles = {-75, 0, 0};
        w.build(o);
        w.key(c.key);
        w.step(60);
        const float turned = c.axis == 1 ? r.currentEulerAngles.y : r.currentEulerAngles.z;
        EXPECT_NEAR(turned, 60.0f, 1e-3f);  // one second at 60 degrees per second
        EXPECT_EQ(c.axis == 1 ? r.y : r.z, 1.0f);
        EXPECT_EQ(r.currentEulerAngles.x, -75.0f);
        w.key(c.key);  // back to 0: it stops
        w.step(30);
        EXPECT_NEAR(c.axis == 1 ? r.currentEulerAngles.y : r.currentEulerAngles.z, 60.0f, 1e-3f);
    }
}

TEST(RotatingObstacles, FanSwingsAboutZAtTwentyDegreesPerSecond) {
    GameWorld w;
    auto& o = w.object("fan");
    o.set_euler({5, 5, 5});
    auto& f = w.add<Fan_rotation>(o);
    w.build(o);
    w.step();
    EXPECT_EQ(f.currentEulerAngles, (Vec3{0, 0, -20.0f * w.frame_dt}));
    EXPECT_EQ(f.z, -1.0f);
    EXPECT_EQ(f.x, 0.0f);
    EXPECT_TRUE(same_rotation(o.rotation(), Quat::euler({0, 0, -20.0f * w.frame_dt})));
    // Its band is on Z: an X angle outside [-120, -30] is left alone.
    GameWorld w2;
    auto& o2 = w2.object("fan");
    auto& f2 = w2.add<Fan_rotation>(o2);
    f2.currentEulerAngles = {-150, 0, -75};
    w2.build(o2);
    w2.step(60);
    EXPECT_EQ(f2.x, 0.0f);
    EXPECT_EQ(f2.z, 0.0f);
    EXPECT_EQ(f2.currentEulerAngles, (Vec3{-150, 0, -75}));
    // X and Y keys toggle the fan's other factors.
    w2.key("x");
    w2.step();
    EXPECT_EQ(f2.x, 1.0f);
}

// Frames between two bottom turns (factor -1 to +1) once the swing has settled.
template <class T>
int full_swing_frames(float T::*factor, float Vec3::*axis, float& low, float& high) {
    GameWorld w;
    auto& o = w.object("swing");
    auto& c = w.add<T>(o);
    w.build(o);
    std::vector<int> turns;
    low = 0;
    high = -1000;
    float prev = 0;
    for (int frame = 1; frame <= 3000 && turns.size() < 3; ++frame) {
        w.step();
        const float f = c.*factor;
        if (prev == -1.0f && f == 1.0f) turns.push_back(frame);
        if (!turns.empty()) {
            low = std::min(low, c.currentEulerAngles.*axis);
            high = std::max(high, c.currentEulerAngles.*axis);
        }
        prev = f;
    }
    return turns.size() < 3 ? -1 : turns[2] - turns[1];
}

TEST(RotatingObstacles, FullBackAndForthTakesThreeAndNineSeconds) {
    const float dt = 1.0f / 60.0f;
    float low = 0, high = 0;
    // Each turn overshoots its bound by up to a step and a strict bound can
    // cost one more, so a cycle is the nominal time plus at most four frames.
    const int balls = full_swing_frames<Rotate_balls>(&Rotate_balls::x, &Vec3::x, low, high);
    EXPECT_GE(balls, 180);  // 3 s at 60 frames per second
    EXPECT_LE(balls, 180 + 4);
    EXPECT_GE(low, -120.0f - 60.0f * dt - 1e-3f);
    EXPECT_LE(high, -30.0f + 60.0f * dt + 1e-3f);
    const int fan = full_swing_frames<Fan_rotation>(&Fan_rotation::z, &Vec3::z, low, high);
    EXPECT_GE(fan, 540);  // 9 s
    EXPECT_LE(fan, 540 + 4);
    EXPECT_GE(low, -120.0f - 20.0f * dt - 1e-3f);
    EXPECT_LE(high, -30.0f + 20.0f * dt + 1e-3f);
}

// Angle of the object's own up axis about its forward axis, in degrees [0, 360).
float spin_about_forward(const SceneObject& o, const Quat& start) {
    const Quat rel = start.inverse() * o.rotation();
    const Vec3 u = rel * Vec3{0, 1, 0};
    float deg = std::atan2(-u.x, u.y) * 180.0f / 3.14159265f;
    if (deg < 0) deg += 360.0f;
    return deg;
}

TEST(RotatingObstacles, RotatescrTurnsPerFrameSoItFollowsTheFrameRate) {
    struct Case {
        float fps;
        float degrees_per_second;
    };
    for (const Case& c : {Case{60, 120}, Case{30, 60}}) {
        SCOPED_TRACE(c.fps);
        GameWorld w;
        w.frame_dt = 1.0f / c.fps;
        auto& o = w.object("spinner");
        o.set_euler({0, 90, 0});  // forward along world +X
        const Quat start = o.rotation();
        const Vec3 forward = o.forward();
        auto& s = w.add<rotatescr>(o);
        s.speed = 2;
        w.build(o);
        w.step_seconds(1.0f);
        EXPECT_NEAR(spin_about_forward(o, start), c.degrees_per_second, 1e-2f);
        // It turns about its own forward axis, which stays put.
        EXPECT_NEAR(distance(o.forward(), forward), 0.0f, 1e-5f);
    }
}

TEST(RotatingObstacles, PauseHoldsTheSwingsButNotTheSpinner) {
    GameWorld w;
    auto& a = w.object("ball");
    auto& b = w.object("fan");
    auto& c = w.object("spinner");
    auto& balls = w.add<Rotate_balls>(a);
    auto& fan = w.add<Fan_rotation>(b);
    auto& spin = w.add<rotatescr>(c);
    spin.speed = 1;
    w.build(a);
    w.build(b);
    w.build(c);
    w.step(10);
    const Vec3 ball_angles = balls.currentEulerAngles;
    const Vec3 fan_angles = fan.currentEulerAngles;
    const Quat ball_rot = a.rotation();
    const Quat spin_before = c.rotation();
    w.scene->clock().time_scale = 0;
    w.step(90);
    EXPECT_EQ(balls.currentEulerAngles, ball_angles);
    EXPECT_EQ(fan.currentEulerAngles, fan_angles);
    EXPECT_TRUE(same_rotation(a.rotation(), ball_rot));
    EXPECT_NEAR(spin_about_forward(c, spin_before), 90.0f, 1e-2f);
    w.scene->clock().time_scale = 1;
    w.step();
    EXPECT_NE(balls.currentEulerAngles, ball_angles);
}

TEST(RotatingObstacles, DeactivationFreezesAndReactivationResumes) {
    GameWorld w;
    auto& o = w.object("ball");
    auto& r = w.add<Rotate_balls>(o);
    w.build(o);
    w.step(20);
    const Vec3 kept = r.currentEulerAngles;
    o.set_active(false);
    w.step(100);
    EXPECT_EQ(r.currentEulerAngles, kept);
    o.set_active(true);
    o.set_euler({0, 45, 0});  // another turn is overwritten on the next frame
    w.step();
    EXPECT_EQ(r.currentEulerAngles.x, swing_step(kept.x, -1, w.frame_dt, 60.0f));
    EXPECT_TRUE(same_rotation(o.rotation(), Quat::euler(r.currentEulerAngles)));
}

}  // namespace
