/*
 * Runs the moving-obstacle components in a small world and compares where their objects stand with
 * positions worked out from the game clock. cubesScript and the two cubes2 classes compute a
 * position straight from the clock, so a block can be checked at a chosen time without its
 * history. lerpTest covers a fraction of the remaining distance in fixed steps, so its path
 * depends on how many steps have run. The tests make objects, set component fields, build and then
 * step frames, so the first frame already sees those fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "obstacles/cubes2Script.h"
#include "obstacles/cubes2Script1.h"
#include "obstacles/cubesScript.h"
#include "obstacles/lerpTest.h"
#include "platform/core/math.h"
#include "support/game_world.h"

using namespace platform;
using obstacles::cubes2Script;
using obstacles::cubes2Script1;
using obstacles::cubesScript;
using obstacles::lerpTest;
using testing_support::GameWorld;

namespace {

// Frames of a quarter second keep the game clock exact in 32-bit floats.
constexpr float kQuarter = 0.25f;

TEST(MovingObstacles, CubesScriptIsPlacedByTheClockFromItsFirstFrame) {
    GameWorld w;
    w.frame_dt = kQuarter;
    w.step(3);  // clock 0.75: the block first runs in the frame that brings it to 1.0
    auto& o = w.object("block");
    o.set_position({10, 2, 3});
    auto& c = w.add<cubesScript>(o);
    c.min = 99;  // a scene value is overwritten on the first frame
    c.max = -99;
    w.build(o);
    struct Expect {
        int frames;  // frames to run before checking
        float clock;
        float x;
    };
    // X is the start 10 plus ping-pong(4 * clock, 5): clock 1.25 gives 5 and so 15, clock 2.5
    // gives ping-pong(10, 5) = 0 and so 10. The frame counts add up from row to row, since the
    // world is not reset.
    const Expect table[] = {
        {1, 1.0f, 14},   // ping-pong(4, 5) = 4: not at its start X
        {1, 1.25f, 15},  // the right end
        {5, 2.5f, 10},   // back at the start after a full 2.5 s cycle
        {1, 2.75f, 11},
    };
    for (const Expect& e : table) {
        w.step(e.frames);
        SCOPED_TRACE(e.clock);
        ASSERT_EQ(w.clock(), e.clock);
        EXPECT_EQ(o.position(), (Vec3{e.x, 2, 3}));
    }
    EXPECT_EQ(c.min, 10.0f);
    EXPECT_EQ(c.max, 15.0f);
}

TEST(MovingObstacles, CubesScriptBlocksShownAtDifferentMomentsMoveInStep) {
    GameWorld w;
    auto& a = w.object("a");
    a.set_position({0, 0, 0});
    w.add<cubesScript>(a);
    auto& b = w.object("b");
    b.set_position({100, 1, 0});
    b.set_active(false);
    w.add<cubesScript>(b);
    w.build(a);
    w.build(b);
    // b stays hidden for these frames, so its first frame comes at a clock well past zero. A phase
    // counted from the moment of showing would leave it behind a.
    w.step(37);
    b.set_active(true);  // shown later: same phase, its own start X
    for (int i = 0; i < 200; ++i) {
        w.step();
        ASSERT_NEAR(a.position().x - 0.0f, b.position().x - 100.0f, 1e-4f) << "frame " << i;
    }
    // Hidden, moved and shown again, a block keeps its first start point.
    a.set_active(false);
    // The move to 50 must not become a new start point: if it did, a would run between 50 and 55
    // and break the limit of 5 below.
    a.set_position({50, 0, 0});
    w.step(10);
    a.set_active(true);
    w.step();
    EXPECT_NEAR(a.position().x, b.position().x - 100.0f, 1e-4f);
    EXPECT_LE(a.position().x, 5.0f);
}

// Both sliding classes have the same fields and behaviour.
template <class T>
struct Slider2 {
    static const char* name() { return std::is_same_v<T, cubes2Script> ? "cubes2Script" : "cubes2Script1"; }
};

template <class T>
void check_two_point_slide() {
    SCOPED_TRACE(Slider2<T>::name());
    {  // default fields: speed 0 keeps it at pos1 = (-4, 0, 0), whatever its placed position
        GameWorld w;
        auto& o = w.object("block");
        o.set_position({7, 8, 9});
        auto& c = w.add<T>(o);
        EXPECT_EQ(c.pos1, (Vec3{-4, 0, 0}));
        EXPECT_EQ(c.pos2, (Vec3{4, 0, 0}));
        EXPECT_EQ(c.speed, 0.0f);
        w.build(o);
        w.step();
        EXPECT_EQ(o.position(), (Vec3{-4, 0, 0}));
        w.step(300);
        EXPECT_EQ(o.position(), (Vec3{-4, 0, 0}));
    }
    {  // speed 0.5: pos2 at 2 s, back at pos1 at 4 s
        GameWorld w;
        w.frame_dt = kQuarter;
        auto& o = w.object("block");
        auto& c = w.add<T>(o);
        c.pos1 = {1, 2, 3};
        c.pos2 = {5, 10, -5};
        c.speed = 0.5f;
        w.build(o);
        struct Expect {
            float clock;
            Vec3 at;
        };
        // The blend is ping-pong(clock * 0.5, 1). At 0.25 s it is 0.125, so X is 1 + 4 * 0.125 =
        // 1.5; at 3 s the product 1.5 folds back to 0.5, the midpoint again.
        const Expect table[] = {
            {0.25f, {1.5f, 3, 2}},
            {1.0f, {3, 6, -1}},
            {2.0f, {5, 10, -5}},
            {3.0f, {3, 6, -1}},
            {4.0f, {1, 2, 3}},
            {6.0f, {5, 10, -5}},
        };
        // Rows must stay in rising clock order and on quarter seconds: the loop can only run
        // forward and would overshoot a time in between, which the exact clock check catches.
        for (const Expect& e : table) {
            while (w.clock() < e.clock) w.step();
            SCOPED_TRACE(e.clock);
            ASSERT_EQ(w.clock(), e.clock);
            EXPECT_EQ(o.position(), e.at);
        }
    }
}

TEST(MovingObstacles, TwoPointSlidersFollowTheClockBetweenTheirEnds) {
    check_two_point_slide<cubes2Script>();
    check_two_point_slide<cubes2Script1>();
}

TEST(MovingObstacles, PausedSlidersStandStillAndResumeWithTheClock) {
    GameWorld w;
    auto& a = w.object("a");
    w.add<cubesScript>(a);
    auto& b = w.object("b");
    auto& two = w.add<cubes2Script>(b);
    two.speed = 0.7f;
    auto& c = w.object("c");
    c.set_position({0, 0, 0});
    auto& l = w.add<lerpTest>(c);
    auto& target = w.object("target");
    target.set_position({10, 0, 0});
    l.b = target;
    l.move = true;
    w.build(a);
    w.build(b);
    w.build(c);
    w.build(target);
    w.step(20);
    const Vec3 pa = a.position(), pb = b.position(), pc = c.position();
    const float clock = w.clock();
    // Scale 0 freezes both the clock that a and b read and the fixed steps that drive lerpTest, so
    // exact equality can be asked.
    w.scene->clock().time_scale = 0;
    w.step(120);
    EXPECT_EQ(w.clock(), clock);
    EXPECT_EQ(a.position(), pa);
    EXPECT_EQ(b.position(), pb);
    EXPECT_EQ(c.position(), pc);
    w.scene->clock().time_scale = 1;
    w.step();
    const float t = w.clock();
    // a starts at X 0, so its position is the bare ping-pong value. Matching the clock after the
    // pause shows that the 120 paused frames added no phase.
    EXPECT_NEAR(a.position().x, ping_pong(t * 4.0f, 5.0f), 1e-5f);
    EXPECT_NEAR(b.position().x, lerp(two.pos1, two.pos2, ping_pong(t * 0.7f, 1.0f)).x, 1e-5f);
}

TEST(MovingObstacles, LerpTestSnapsWhenStepTimesSpeedReachesOne) {
    for (const float speed : {50.0f, 200.0f}) {  // 0.02 s steps: 1.0 and 4.0
        SCOPED_TRACE(speed);
        GameWorld w;
        auto& o = w.object("mover");
        o.set_position({0, 0, 0});
        auto& target = w.object("target");
        target.set_position({6, -3, 12});
        auto& l = w.add<lerpTest>(o);
        l.b = target;
        l.speed = speed;
        l.move = true;
        w.build(o);
        w.build(target);
        // Guards the premise in 32-bit floats: with 0.02 * 50 rounded below 1, a step would stop
        // short of the target. The loop after it waits for the first fixed step, since a frame may
        // run none, and gives up at frame 10.
        ASSERT_GE(w.scene->clock().fixed_step * speed, 1.0f);
        while (w.scene->clock().frame < 10 && o.position() == Vec3{}) w.step();
        EXPECT_EQ(o.position(), target.position());
        // It follows a moving target, still in one step.
        target.set_position({-2, 4, 8});
        w.step(3);
        EXPECT_EQ(o.position(), target.position());
    }
}

TEST(MovingObstacles, LerpTestCoversItsFractionOfTheRemainingDistancePerStep) {
    GameWorld w;
    auto& o = w.object("mover");
    auto& target = w.object("target");
    target.set_position({10, 0, 0});
    auto& l = w.add<lerpTest>(o);
    l.b = target;
    l.move = true;  // speed 1: 2 % of what is left per 0.02 s step
    w.build(o);
    w.build(target);
    float expected = 0;
    for (int frame = 0; frame < 120; ++frame) {
        // begin_frame runs on a copy, so the world's own clock is left for w.step() to advance.
        // The expected value then takes the same number of steps: from 0 the first gives 0.2, the
        // second 0.2 + 0.02 * 9.8 = 0.396.
        FrameClock ahead = w.scene->clock();  // how many steps this frame will run
        const int steps = ahead.begin_frame(w.frame_dt);
        w.step();
        for (int s = 0; s < steps; ++s) expected = lerp(expected, 10.0f, ahead.fixed_step * 1.0f);
        ASSERT_NEAR(o.position().x, expected, 1e-4f) << "frame " << frame;
    }
    EXPECT_GT(o.position().x, 0.0f);
    EXPECT_LT(o.position().x, 10.0f);  // only in the limit
}

TEST(MovingObstacles, LerpTestWithMoveFalseNeverMoves) {
    GameWorld w;
    auto& o = w.object("mover");
    o.set_position({1, 2, 3});
    auto& target = w.object("target");
    auto& l = w.add<lerpTest>(o);
    l.b = target;
    // move keeps its default here. At speed 100 a 0.02 s step would give 2, enough to snap, so a
    // single step taken by mistake would show.
    l.speed = 100;
    w.build(o);
    w.build(target);
    for (int i = 0; i < 60; ++i) {
        target.set_position({static_cast<float>(i), 0, 0});
        w.step();
    }
    EXPECT_EQ(o.position(), (Vec3{1, 2, 3}));
}

TEST(MovingObstacles, LerpTestWithoutTargetStandsStillAndSaysSo) {
    GameWorld w;
    auto& o = w.object("mover");
    o.set_position({1, 2, 3});
    auto& l = w.add<lerpTest>(o);
    l.move = true;
    w.build(o);
    w.step(60);
    EXPECT_EQ(o.position(), (Vec3{1, 2, 3}));
    int lines = 0;
    for (const auto& line : w.log.lines()) {
        if (line.find("lerpTest") != std::string::npos && line.find("field b") != std::string::npos) ++lines;
    }
    EXPECT_EQ(lines, 1);
}

}  // namespace
