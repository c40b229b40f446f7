// A racer struck by a moving obstacle staggers for about a second at a
// fraction of its pace and runs on; still hazards and standing racers are
// left alone; the course's pace scales the racer's own speed.
#include <gtest/gtest.h>

#include "platform/navigation/nav_agent.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "play/Racer_pace.h"
#include "play/fall_collider.h"
#include "play/fall_collider_Balls.h"
#include "support/game_world.h"

namespace {

using platform::Vec3;

enum class Hazard { FallingBall, StillTrap, None };

struct Case {
    const char* name;
    Hazard hazard;
    bool running;      // the racer has a target
    bool staggers;
};

class RacerStagger : public ::testing::TestWithParam<Case> {};

TEST_P(RacerStagger, OnlyAMovingObstacleStaggersARunningRacer) {
    const Case c = GetParam();
    testing_support::GameWorld w;
    auto& root = w.object("Course");
    auto& target = w.object("Target", &root);
    target.set_position({0, 0, 30});
    auto& racer = w.object("Racer", &root);
    racer.set_tag("Racer");
    auto& capsule = w.add<platform::CapsuleCollider>(racer);
    capsule.radius = 0.35f;
    capsule.height = 1.8f;
    capsule.center = {0, 0.9f, 0};
    auto& agent = w.add<platform::NavAgent>(racer);
    agent.speed = 4.0f;
    auto& pace = w.add<play::Racer_pace>(racer);
    pace.Course_pace = {125};  // "Current_Level" reads 0
    if (c.hazard != Hazard::None) {
        auto& h = w.object("Hazard", &root);
        h.set_position({0, 1.0f, 0});
        if (c.hazard == Hazard::FallingBall) {
            w.add<platform::SphereCollider>(h).radius = 0.5f;
            w.add<platform::RigidBody>(h);
            w.add<play::fall_collider_Balls>(h);
        } else {
            auto& box = w.add<platform::BoxCollider>(h);
            box.size = {2, 0.2f, 2};
            box.is_trigger = true;
            w.add<play::fall_collider>(h);
        }
    }
    w.build(root);
    if (c.running) agent.set_target(platform::ObjectRef(&target));
    w.step(3);
    EXPECT_EQ(pace.staggered(), c.staggers) << c.name;
    EXPECT_FLOAT_EQ(agent.speed, c.staggers ? 5.0f * pace.stagger_speed : 5.0f) << c.name;
    // About a second later it runs on at the course's pace, and the same hit does not hold it.
    w.step_seconds(1.1f);
    EXPECT_FALSE(pace.staggered()) << c.name;
    EXPECT_FLOAT_EQ(agent.speed, 5.0f) << c.name;
    EXPECT_EQ(pace.staggers(), c.staggers ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RacerStagger,
                         ::testing::Values(Case{"a falling ball on a running racer", Hazard::FallingBall, true, true},
                                           Case{"a still floor trap", Hazard::StillTrap, true, false},
                                           Case{"a falling ball on a racer waiting at the start", Hazard::FallingBall,
                                                false, false},
                                           Case{"nothing near", Hazard::None, true, false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

}  // namespace
