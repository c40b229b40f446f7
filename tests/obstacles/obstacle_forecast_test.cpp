// What each moving obstacle foresees of itself: a forecast made between two
// frames is where the real component's own frame ticks then take its object,
// frame after frame, to the bit where the clock adds up exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "obstacles/Fan_rotation.h"
#include "obstacles/MovingObstacle.h"
#include "obstacles/Rotate_balls.h"
#include "obstacles/cubes2Script.h"
#include "obstacles/cubes2Script1.h"
#include "obstacles/cubesScript.h"
#include "obstacles/rotatescr.h"
#include "support/game_world.h"

using namespace platform;
using obstacles::MovingObstacle;
using obstacles::Pose;
using testing_support::GameWorld;

namespace {

// 1/64 s frames keep the game clock exact in 32-bit floats; 1/60 s do not.
constexpr float kExactFrame = 1.0f / 64.0f;
constexpr float kGameFrame = 1.0f / 60.0f;

struct Case {
    const char* name;
    float frame_dt;
    int frames;       // foreseen and then stepped
    float tolerance;  // 0: bit for bit
    // Makes the obstacle in `w` (not yet built); returns its component.
    std::function<MovingObstacle&(GameWorld& w)> make;
};

template <class Swing>
std::function<MovingObstacle&(GameWorld&)> swing(Vec3 angles, Vec3 factors) {
    return [=](GameWorld& w) -> MovingObstacle& {
        auto& o = w.object("swing");
        o.set_position({1, 4, 9});
        auto& s = w.add<Swing>(o);
        s.currentEulerAngles = angles;
        s.x = factors.x;
        s.y = factors.y;
        s.z = factors.z;
        return s;
    };
}

std::function<MovingObstacle&(GameWorld&)> spinner(float speed, bool on_a_turned_parent) {
    return [=](GameWorld& w) -> MovingObstacle& {
        SceneObject* parent = nullptr;
        if (on_a_turned_parent) {
            parent = &w.object("windmill");
            parent->set_position({3, 4.25f, 125});
            parent->set_euler({0, 90, 0});
        }
        auto& o = w.object("rotor", parent);
        o.set_local_position({1.2f, 3.4f, 0});
        o.set_local_euler({0, 0, 17});
        auto& s = w.add<obstacles::rotatescr>(o);
        s.speed = speed;
        return s;
    };
}

std::function<MovingObstacle&(GameWorld&)> slider() {
    return [](GameWorld& w) -> MovingObstacle& {
        auto& o = w.object("block");
        o.set_position({-2, 0.6f, 13});
        o.set_euler({0, 30, 0});
        return w.add<obstacles::cubesScript>(o);
    };
}

template <class T>
std::function<MovingObstacle&(GameWorld&)> shuttle(float speed) {
    return [=](GameWorld& w) -> MovingObstacle& {
        auto& o = w.object("block");
        auto& s = w.add<T>(o);
        s.pos1 = {-3, 0.5f, 40};
        s.pos2 = {3, 1.5f, 44};
        s.speed = speed;
        return s;
    };
}

const Case kCases[] = {
    // Swings: from the rest angle down through the band, and across turns at both ends.
    {"Rotate_balls from rest", kGameFrame, 400, 0, swing<obstacles::Rotate_balls>({0, 0, 0}, {0, 0, 0})},
    {"Rotate_balls turning at the bottom", kGameFrame, 200, 0,
     swing<obstacles::Rotate_balls>({-115, 0, 0}, {-1, 0, 0})},
    {"Rotate_balls swinging up at twice the rate", kExactFrame, 200, 0,
     swing<obstacles::Rotate_balls>({-100, 0, 0}, {2, 0, 0})},
    {"Rotate_balls with its other axes turning", kGameFrame, 240, 0,
     swing<obstacles::Rotate_balls>({-60, 10, 0}, {1, 1, 1})},
    {"Fan_rotation turning at the top", kGameFrame, 240, 0, swing<obstacles::Fan_rotation>({0, 0, -29}, {0, 0, 1})},
    {"Fan_rotation turning at the bottom", kExactFrame, 300, 0,
     swing<obstacles::Fan_rotation>({5, 0, -118}, {1, 0, -1})},
    // The spinner, free and on a turned parent, at two frame rates.
    {"rotatescr", kGameFrame, 300, 0, spinner(1.5f, false)},
    {"rotatescr on a turned parent", kGameFrame, 300, 0, spinner(-1.4f, true)},
    {"rotatescr at 30 frames a second", 1.0f / 30.0f, 150, 0, spinner(4, true)},
    // Clock rules: exact where the clock adds up exactly, to rounding elsewhere.
    {"cubesScript", kExactFrame, 400, 0, slider()},
    {"cubesScript at 60 frames a second", kGameFrame, 400, 1e-3f, slider()},
    {"cubes2Script", kExactFrame, 400, 0, shuttle<obstacles::cubes2Script>(0.7f)},
    {"cubes2Script1", kExactFrame, 400, 0, shuttle<obstacles::cubes2Script1>(1.3f)},
    {"cubes2Script1 at 60 frames a second", kGameFrame, 400, 1e-3f, shuttle<obstacles::cubes2Script1>(0.45f)},
};

// Same orientation, whichever sign the quaternions carry.
bool same_rotation(const Quat& a, const Quat& b, float tol) {
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(d) - 1.0f) <= tol;
}

std::string str(const Pose& p) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "(%.9g, %.9g, %.9g) [%.9g, %.9g, %.9g, %.9g]", p.position.x, p.position.y,
                  p.position.z, p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w);
    return buf;
}

TEST(ObstacleForecast, EachObstacleGoesWhereItsForecastSaid) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        GameWorld w;
        w.frame_dt = c.frame_dt;
        MovingObstacle& m = c.make(w);
        SceneObject& o = m.object();
        for (auto* root : w.scene->roots()) w.build(*root);
        w.step(3);  // first frames done (the slider takes its start point)

        std::vector<Pose> forecast(static_cast<std::size_t>(c.frames) + 1);
        for (int k = 0; k <= c.frames; ++k) forecast[static_cast<std::size_t>(k)] = m.pose_at(k * c.frame_dt);
        // The series in one pass is the same forecast.
        std::vector<Pose> series(forecast.size());
        m.poses_at(c.frame_dt, static_cast<int>(series.size()), series.data());
        for (std::size_t k = 0; k < forecast.size(); ++k) ASSERT_EQ(series[k], forecast[k]) << "sample " << k;

        for (int k = 0; k <= c.frames; ++k) {
            if (k > 0) w.step();
            const Pose& f = forecast[static_cast<std::size_t>(k)];
            const Pose is{o.position(), o.rotation()};
            if (c.tolerance == 0) {
                ASSERT_EQ(is, f) << "frame " << k << ": is " << str(is) << ", foreseen " << str(f);
            } else {
                ASSERT_LE(distance(is.position, f.position), c.tolerance) << "frame " << k;
                ASSERT_TRUE(same_rotation(is.rotation, f.rotation, c.tolerance)) << "frame " << k;
            }
        }
    }
}

TEST(ObstacleForecast, ForeseeingChangesNothing) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        GameWorld w;
        w.frame_dt = c.frame_dt;
        MovingObstacle& m = c.make(w);
        SceneObject& o = m.object();
        for (auto* root : w.scene->roots()) w.build(*root);
        w.step(3);
        const auto version = o.transform_version();
        const Pose before{o.position(), o.rotation()};
        const Pose first = m.pose_at(2.5f);
        std::vector<Pose> series(40);
        m.poses_at(0.1f, 40, series.data());
        EXPECT_EQ(o.transform_version(), version);
        EXPECT_EQ((Pose{o.position(), o.rotation()}), before);
        EXPECT_EQ(m.pose_at(2.5f), first);  // asked again, the same answer
        // And the obstacle moves on just as one never foreseen.
        GameWorld twin;
        twin.frame_dt = c.frame_dt;
        MovingObstacle& n = c.make(twin);
        for (auto* root : twin.scene->roots()) twin.build(*root);
        twin.step(3);
        w.step(90);
        twin.step(90);
        EXPECT_EQ((Pose{o.position(), o.rotation()}), (Pose{n.object().position(), n.object().rotation()}));
    }
}

}  // namespace
