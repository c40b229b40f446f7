// The bot's lane planner on its own, without a scene: a straight way 30 m
// long on ground 6 m wide, the character running at 4 m/s, and obstacles
// given as the spots and times they touch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "autoplay/LanePlanner.h"

namespace {

using autoplay::LanePlanner;
using platform::Vec3;
using Verdict = LanePlanner::Verdict;

constexpr float kStep = 0.1f;  // s between samples

LanePlanner::Situation situation() {
    LanePlanner::Situation s;
    s.feet = {0, 0, 0};
    s.heading = {0, 0, 1};
    s.speed = 4;
    s.brake = 20;
    s.horizon = 3.5f;
    s.samples = 36;
    s.sample_step = kStep;
    return s;
}

const std::vector<Vec3> kWay{{0, 0, 0}, {0, 0, 30}};

bool on_floor(const Vec3& p) { return std::fabs(p.x) <= 3.0f; }

struct Case {
    const char* name;
    std::function<bool(const Vec3& feet, int k)> touched;
    // What changes from situation().
    std::function<void(LanePlanner::Situation&)> adjust;
    std::function<bool(const Vec3&)> walkable;
    // The plan expected: its lane (how far to the side, or which way it
    // escapes), where it stands (-1: its lane's last point), safe or not.
    float lateral;
    Vec3 escape;
    int stop;
    bool safe;
    Verdict verdict;
};

const Case kCases[] = {
    {"a clear way is run to the end of the look-ahead", [](const Vec3&, int) { return false; },
     [](LanePlanner::Situation&) {}, on_floor, 0, {}, -1, true, Verdict::Running},
    {"a wall across the way 4.5 m ahead: it runs to the last stop short of it",
     [](const Vec3& f, int) { return f.z > 4.5f; }, [](LanePlanner::Situation&) {}, on_floor, 0, {}, 11, true,
     Verdict::Holding},
    {"a post on the way is passed on the first side lane",
     [](const Vec3& f, int) { return std::hypot(f.x, f.z - 6.0f) < 0.8f; }, [](LanePlanner::Situation&) {}, on_floor,
     -1, {}, -1, true, Verdict::Running},
    {"a post on the way, that side off the ground: the other side",
     [](const Vec3& f, int) { return std::hypot(f.x, f.z - 6.0f) < 0.8f; }, [](LanePlanner::Situation&) {},
     [](const Vec3& p) { return p.x >= -0.01f && p.x <= 3.0f; }, 1, {}, -1, true, Verdict::Running},
    {"a post on the way, the ground of that side ending before it is passed: the other side",
     [](const Vec3& f, int) { return std::hypot(f.x, f.z - 6.0f) < 0.8f; }, [](LanePlanner::Situation&) {},
     [](const Vec3& p) { return on_floor(p) && !(p.x < -0.5f && p.z >= 4.0f); }, 1, {}, -1, true, Verdict::Running},
    {"a post on the way, the ground of both sides ending at 12 m: the first side, to its end",
     [](const Vec3& f, int) { return std::hypot(f.x, f.z - 6.0f) < 0.8f; }, [](LanePlanner::Situation&) {},
     [](const Vec3& p) { return on_floor(p) && (std::fabs(p.x) < 0.5f || p.z < 12.0f); }, -1, {}, 29, true,
     Verdict::Holding},
    {"after getting stuck, the side being tried wins over a clear way", [](const Vec3&, int) { return false; },
     [](LanePlanner::Situation& s) { s.favoured_side = 1; }, on_floor, 2, {}, -1, true, Verdict::Running},
    {"a wall sweeping down the whole way: nothing is safe, backing away is touched last",
     [](const Vec3& f, int k) { return std::fabs(f.z - (10.0f - 4.0f * k * kStep)) < 0.6f; },
     [](LanePlanner::Situation&) {}, on_floor, 0, {0, 0, -1}, -1, false, Verdict::Dodging},
    {"everything ahead touched: it stands, braking to a halt in time",
     [](const Vec3& f, int) { return f.z > 0.3f; }, [](LanePlanner::Situation& s) { s.velocity = {0, 0, 3}; },
     on_floor, 0, {}, 0, true, Verdict::Holding},
    {"everything ahead touched and braking slides into it: it steps aside (the first side tried)",
     [](const Vec3& f, int) { return f.z > 0.3f; },
     [](LanePlanner::Situation& s) {
         s.velocity = {0, 0, 3};
         s.brake = 4;
     },
     on_floor, 0, {1, 0, 0}, -1, true, Verdict::Dodging},
    {"planning no lanes, a post on the way: it runs to the last stop short of it",
     [](const Vec3& f, int) { return std::hypot(f.x, f.z - 6.0f) < 0.8f; },
     [](LanePlanner::Situation& s) { s.side_lanes = false; }, on_floor, 0, {}, 12, true, Verdict::Holding},
    {"planning no lanes, a wall sweeping down the whole way: it stands, never backs away",
     [](const Vec3& f, int k) { return std::fabs(f.z - (10.0f - 4.0f * k * kStep)) < 0.6f; },
     [](LanePlanner::Situation& s) { s.side_lanes = false; }, on_floor, 0, {}, 0, false, Verdict::Dodging},
};

TEST(LanePlanner, ChoosesThePlanThatGetsFurthestUntouched) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LanePlanner planner;
        LanePlanner::Situation s = situation();
        c.adjust(s);
        const LanePlanner::Plan plan = planner.choose(kWay, s, c.walkable, c.touched);
        ASSERT_GE(plan.lane, 0);
        const LanePlanner::Lane& lane = planner.lanes()[static_cast<std::size_t>(plan.lane)];
        EXPECT_EQ(lane.lateral, c.lateral);
        EXPECT_NEAR(lane.escape.x, c.escape.x, 1e-5f);
        EXPECT_NEAR(lane.escape.z, c.escape.z, 1e-5f);
        EXPECT_EQ(plan.stop, c.stop < 0 ? static_cast<int>(lane.points.size()) - 1 : c.stop);
        EXPECT_EQ(plan.first_hit == s.samples, c.safe) << "first touched at sample " << plan.first_hit;
        // The plan is what it says: standing at its stop from the time it gets there.
        if (c.safe) {
            for (int k = 0; k < s.samples; ++k) {
                const float run = s.speed * k * kStep;
                std::size_t j = 0;
                while (j < static_cast<std::size_t>(plan.stop) && lane.arc[j + 1] <= run + 0.2f) ++j;
                if (plan.stop > 0) {
                    EXPECT_FALSE(c.touched(lane.points[j], k)) << "sample " << k;
                }
            }
        }
        EXPECT_EQ(planner.follow(plan, s).verdict, c.verdict);
    }
}

TEST(LanePlanner, FollowingAPlanSteersAtItAndSlowsToStandAtItsEnd) {
    LanePlanner planner;
    LanePlanner::Situation s = situation();
    // A wall 1.3 m ahead: the last stop short of it is 1.2 m away.
    auto wall = [](const Vec3& f, int) { return f.z > 1.3f; };
    const LanePlanner::Plan plan = planner.choose(kWay, s, on_floor, wall);
    ASSERT_EQ(plan.stop, 3);
    LanePlanner::Move move = planner.follow(plan, s);
    EXPECT_NEAR(move.direction.z, 1.0f, 1e-6f);
    // sqrt(2 x 20 x 1.2) / 4 = 1.73: full speed. With a softer brake it slows.
    EXPECT_EQ(move.amount, 1.0f);
    s.brake = 2;
    move = planner.follow(planner.choose(kWay, s, on_floor, wall), s);
    EXPECT_NEAR(move.amount, std::sqrt(2.0f * 2.0f * 1.2f) / 4.0f, 1e-5f);
    // Standing: no move at all.
    auto everywhere = [](const Vec3&, int) { return true; };
    s = situation();
    const LanePlanner::Plan stuck = planner.choose(kWay, s, on_floor, everywhere);
    EXPECT_EQ(stuck.first_hit, 0);
    EXPECT_EQ(planner.follow(stuck, s).verdict, Verdict::Dodging);
}

TEST(LanePlanner, AsksAboutTheGroundOnlyWhereAPlanCouldWin) {
    struct Case {
        const char* name;
        std::function<bool(const Vec3& feet, int k)> touched;
        int asked_at_most;
        int asked_at_least;
    };
    const int stops = 35;  // 3.5 s at 4 m/s in steps of 0.4 m
    const Case cases[] = {
        // The way itself reaches the end of the look-ahead: no side lane can beat it.
        {"a clear way", [](const Vec3&, int) { return false; }, 0, 0},
        // A wall across the whole width: no side lane gets further than stopping short of it.
        {"a wall across", [](const Vec3& f, int) { return f.z > 2.0f; }, 0, 0},
        // A post on the way: the first side lane passes it, asked as far as its last stop.
        {"a post on the way", [](const Vec3& f, int) { return std::hypot(f.x, f.z - 6.0f) < 0.8f; }, stops, stops},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanePlanner planner;
        int asked = 0;
        auto counted = [&](const Vec3& p) {
            ++asked;
            return on_floor(p);
        };
        planner.choose(kWay, situation(), counted, c.touched);
        EXPECT_LE(asked, c.asked_at_most);
        EXPECT_GE(asked, c.asked_at_least);
    }
}

}  // namespace
