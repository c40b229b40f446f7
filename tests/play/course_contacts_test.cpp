// The hazards and the fail zone of the test course hit by the runner through
// real physics contacts, driven by the move input as a player would: the box
// and ball hazards knock it over once and come back on a retry, a capsule
// knocks it over at every contact, and running off the floor loses.
#include <gtest/gtest.h>

#include <string>

#include "obstacles/ballforward.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "play/fall_collider_Balls.h"
#include "platform/core/scene_object.h"
#include "play/test_course_engine.h"

using namespace play_test;

namespace {

using platform::SceneObject;

struct Hazard {
    const char* path;
    float move_x;  // with move_y 1, straight from the start (0, 0) at the hazard
    bool (*armed)(SceneObject&);
};

bool box_on(SceneObject& o) { return o.get<platform::BoxCollider>()->enabled(); }
bool sphere_on(SceneObject& o) { return o.get<platform::SphereCollider>()->enabled(); }

const Hazard kHazards[] = {
    {"Course_1/BoxHazard", -0.5625f, box_on},   // trigger box at (-4.5, 8)
    {"Course_1/BallHazard", 0.5625f, sphere_on},  // solid ball at (4.5, 8)
};

TEST(CourseContacts, AHazardKnocksTheRunnerOverOnceUntilTheCourseIsRetried) {
    for (const Hazard& h : kHazards) {
        SCOPED_TRACE(h.path);
        TestCourseEngine c;
        SceneObject& hazard = c.at(h.path);
        ASSERT_TRUE(h.armed(hazard));
        c.move(h.move_x, 1);
        ASSERT_TRUE(c.run_until([&] { return c.knocked(); }, 3.0f)) << "never reached the hazard";
        EXPECT_FALSE(h.armed(hazard));
        const float hit = c.clock();
        ASSERT_TRUE(c.run_until([&] { return c.standing(); }, 2.5f));
        // Each of the fall's two waits ends on the first frame at or after its time.
        EXPECT_GE(c.clock() - hit, 2.1f - 1e-4f);
        EXPECT_LE(c.clock() - hit, 2.1f + 2.5f / 60.0f);
        // On through where the hazard stands: it is off, so nothing happens.
        c.seconds(1.0f);
        EXPECT_TRUE(c.standing());
        EXPECT_GT(c.runner().position().z, 8.8f);

        // Retry: the course shows again, its spawner re-arms the listed hazards.
        c.move(0, 0);
        c.gm->Retry_fun();
        EXPECT_TRUE(h.armed(hazard));
        c.frames(1);
        c.lm->Skip_btn();
        c.move(h.move_x, 1);
        EXPECT_TRUE(c.run_until([&] { return c.knocked(); }, 3.0f)) << "not knocked over after the retry";
    }
}

TEST(CourseContacts, ACapsuleKnocksTheRunnerOverAtEveryContact) {
    TestCourseEngine c;
    c.seconds(0.5f);  // standing on the floor at the start
    for (int hit = 1; hit <= 2; ++hit) {
        SCOPED_TRACE(hit);
        ASSERT_TRUE(c.standing());
        const platform::Vec3 head = c.runner().position() + platform::Vec3{0, 2.6f, 0};
        platform::ObjectRef capsule(c.drop_capsule(head, {0, 0, 90}));  // lying across, onto the runner
        ASSERT_TRUE(c.run_until([&] { return c.knocked(); }, 1.0f)) << "the capsule never touched the runner";
        EXPECT_TRUE(capsule->get<platform::MeshCollider>()->enabled());  // it stays armed
        // Clear it away, so that the runner stands up free of it.
        c.scene().destroy(*capsule);
        ASSERT_TRUE(c.run_until([&] { return c.standing(); }, 2.5f));
        c.seconds(0.3f);
    }
}

TEST(CourseContacts, RunningOffTheFloorLosesInTheFailZone) {
    TestCourseEngine c;
    SceneObject& lose_panel = *c.gm->Level_lose_panel;
    SceneObject& controls = *c.gm->Mobile_controls;
    ASSERT_TRUE(controls.active_self());
    c.move(1, 0);  // to the right, off the floor's edge at x 6
    ASSERT_TRUE(c.run_until([&] { return !controls.active_self(); }, 6.0f)) << "never reached the fail zone";
    EXPECT_LT(c.runner().position().y, -3.0f);  // down at the fail zone, not at the finish
    EXPECT_FALSE(lose_panel.active_self());
    const float entered = c.clock();
    ASSERT_TRUE(c.run_until([&] { return lose_panel.active_self(); }, 2.0f));
    EXPECT_GE(c.clock() - entered, 1.0f - 1e-4f);
    EXPECT_LE(c.clock() - entered, 1.0f + 1.5f / 60.0f);
    EXPECT_FALSE(c.gm->Win_camera[0]->active_self());
    EXPECT_FALSE(c.gm->Level_win_Panel->active_self());
}

}  // namespace

// A rolling ball launched down the course (pushed as the launchers push it)
// runs into the standing runner: the runner goes over, and the ball, its
// collider off, falls away through the floor with the speed it had.
TEST(CourseContacts, ALaunchedBallThatKnocksTheRunnerOverFallsAwayOutOfSight) {
    TestCourseEngine c;
    c.seconds(0.5f);
    platform::Scene& sc = c.scene();
    SceneObject& ball = sc.create_object("RollingBall", &c.at("Course_1"));
    ball.set_position({0, 0.62f, 6});
    auto& sphere = sc.add_component<platform::SphereCollider>(ball);
    sphere.radius = 0.6f;
    auto& body = sc.add_component<platform::RigidBody>(ball);
    body.mass = 5;
    auto& push = sc.add_component<obstacles::ballforward>(ball);
    push.speed = 240;
    push.speed2 = 600;
    sc.add_component<play::fall_collider_Balls>(ball);
    sc.build(ball);
    ASSERT_TRUE(c.run_until([&] { return c.knocked(); }, 3.0f)) << "the ball never reached the runner";
    EXPECT_FALSE(sphere.enabled());
    const platform::Vec3 at_hit = ball.position();
    c.seconds(1.5f);
    EXPECT_LT(ball.position().y, at_hit.y - 8.0f);  // well below the floor (its top at y 0)
    EXPECT_LT(ball.position().z, at_hit.z - 1.0f);  // and still rolling on down the course
    EXPECT_LT(body.velocity().y, -10.0f);
}
