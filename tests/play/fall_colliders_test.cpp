#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "play/course_world.h"

using namespace play_test;

namespace {

struct Racing : CourseWorld {
    Racing() {
        build();
        start_course(0);
        press(*skip_button);
        interstitials();
        log();
    }
    void box_enter(SceneObject* who) { box_hazard->get<play::fall_collider>()->on_trigger_enter(*who); }
    void ball_touch(SceneObject* who) { ball_hazard->get<play::fall_collider_Balls>()->on_collision_enter(*who); }
    void capsule_touch(SceneObject* who) {
        capsule_hazard->get<play::fall_collider_capsule>()->on_collision_enter(*who);
    }
    void fail_enter(SceneObject* who) { fail_zone->get<play::Fall_Collider_Fail>()->on_trigger_enter(*who); }
    bool knocked() const { return ragdoll->active_self() && !hero->active_self(); }
};

TEST(FallColliders, BoxHazardKnocksOverOnceAndSwitchesItsBoxOff) {
    Racing c;
    c.box_enter(c.hero);
    EXPECT_TRUE(c.knocked());
    EXPECT_EQ(c.hit->play_count(), 1);
    EXPECT_FALSE(c.box_hazard->get<platform::BoxCollider>()->enabled());
}

TEST(FallColliders, BallHazardKnocksOverOnceAndSwitchesItsSphereOff) {
    Racing c;
    c.ball_touch(c.hero);
    EXPECT_TRUE(c.knocked());
    EXPECT_EQ(c.hit->play_count(), 1);
    EXPECT_FALSE(c.ball_hazard->get<platform::SphereCollider>()->enabled());
}

TEST(FallColliders, CapsuleObstacleKnocksOverAtEveryContact) {
    Racing c;
    c.capsule_touch(c.hero);
    c.w.step_seconds(2.5f);
    ASSERT_FALSE(c.knocked());
    c.capsule_touch(c.hero);
    EXPECT_TRUE(c.knocked());
    EXPECT_EQ(c.hit->play_count(), 2);
    EXPECT_TRUE(c.capsule_hazard->get<platform::CapsuleCollider>()->enabled());
}

TEST(FallColliders, FailZoneLosesAtEveryEntry) {
    Racing c;
    c.fail_enter(c.hero);
    EXPECT_TRUE(c.lose_jingle->is_playing());
    EXPECT_FALSE(c.mobile_controls->active_self());
    c.w.step_seconds(0.5f);
    c.fail_enter(c.hero);
    c.w.step_seconds(0.55f);
    EXPECT_TRUE(c.lose_panel->active_self());
    EXPECT_EQ(c.interstitials(), 1);
    c.w.step_seconds(0.5f);
    EXPECT_EQ(c.interstitials(), 1);
    EXPECT_EQ(c.lose_jingle->play_count(), 2);
}

TEST(FallColliders, RacersAndOtherObjectsChangeNothing) {
    Racing c;
    auto& stray = c.w.scene->spawn("Stray");
    for (SceneObject* who : {c.group1[0], &stray}) {
        c.box_enter(who);
        c.ball_touch(who);
        c.capsule_touch(who);
        c.fail_enter(who);
    }
    EXPECT_FALSE(c.knocked());
    EXPECT_EQ(c.hit->play_count(), 0);
    EXPECT_EQ(c.lose_jingle->play_count(), 0);
    EXPECT_TRUE(c.box_hazard->get<platform::BoxCollider>()->enabled());
    EXPECT_TRUE(c.ball_hazard->get<platform::SphereCollider>()->enabled());
    c.w.step_seconds(2.0f);
    EXPECT_FALSE(c.lose_panel->active_self());
    EXPECT_TRUE(c.log().empty());
}

TEST(FallColliders, AHazardWithoutItsColliderIsReported) {
    CourseWorld c;
    auto& bare_box = c.w.object("BareBoxHazard", c.courses[0]);
    c.w.add<play::fall_collider>(bare_box);
    auto& bare_ball = c.w.object("BareBall", c.courses[0]);
    c.w.add<play::fall_collider_Balls>(bare_ball);
    c.build();
    c.start_course(0);
    bare_box.get<play::fall_collider>()->on_trigger_enter(*c.hero);
    bare_ball.get<play::fall_collider_Balls>()->on_collision_enter(*c.hero);
    EXPECT_TRUE(c.logged("fall_collider 'GamePlay/Courses/Course0/BareBoxHazard': there is no box collider to switch off"));
    EXPECT_TRUE(
        c.logged("fall_collider_Balls 'GamePlay/Courses/Course0/BareBall': there is no sphere collider to switch off"));
    EXPECT_EQ(c.hit->play_count(), 2);  // the fall still happens
}

TEST(FallColliders, ABoxHazardStaysOffUntilTheCourseShowsAgain) {
    Racing c;
    c.box_enter(c.hero);
    auto* box = c.box_hazard->get<platform::BoxCollider>();
    ASSERT_FALSE(box->enabled());
    c.w.step_seconds(3.0f);
    EXPECT_FALSE(box->enabled());
    c.gm->Retry_fun();
    EXPECT_TRUE(box->enabled());
}

}  // namespace
