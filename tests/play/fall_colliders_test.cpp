/*
 * Checks what course 0's hazards and its fail zone do when the player, a racer or a stray object
 * touches them, including hazards that lack a collider and a scene that lacks a game manager.
 * Racing starts a course and clears the recordings, and its helpers call the contact handlers
 * directly, so no test has to steer anything into a hazard. Results are read from the ragdoll,
 * sounds, panels, ads and log, with frames stepped wherever an effect takes time.
 */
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
        // Leaves the course's opening by the Skip button so that tests begin in play; the two
        // calls after it discard the ads and log lines produced on the way.
        press(*skip_button);
        interstitials();
        log();
    }
    // Calling the handler bypasses physics, so this reaches the hazard whatever the objects'
    // positions and even after its box is switched off.
    void box_enter(SceneObject* who) { box_hazard->get<play::fall_collider>()->on_trigger_enter(*who); }
    void ball_touch(SceneObject* who) { ball_hazard->get<play::fall_collider_Balls>()->on_collision_enter(*who); }
    void capsule_touch(SceneObject* who) {
        capsule_hazard->get<play::fall_collider_capsule>()->on_collision_enter(*who);
    }
    void fail_enter(SceneObject* who) { fail_zone->get<play::Fall_Collider_Fail>()->on_trigger_enter(*who); }
    // Both halves are needed: the ragdoll has to take the hero's place, not merely appear beside
    // it.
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
    // The first fall must be over before the second contact; otherwise the check after it would
    // pass on the first fall alone.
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
    // The entries come at 0 s and 0.5 s. By 1.05 s the first has brought up the panel and one ad,
    // and by 1.55 s the second has brought another. interstitials() empties the recording, so the
    // second 1 means a new ad, two in all.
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
    // One object tagged Racer and one with no tag set, each sent through all four handlers.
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
    // Longer than the 1.05 s within which a real loss shows its panel, so a delayed loss would be
    // caught too.
    c.w.step_seconds(2.0f);
    EXPECT_FALSE(c.lose_panel->active_self());
    EXPECT_TRUE(c.log().empty());
}

TEST(FallColliders, AHazardWithoutItsColliderIsReported) {
    // Uses CourseWorld and not Racing, whose constructor has already built the scene: the bare
    // hazards have to be added before build().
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
    // Outlasts the 2.5 s after which a knocked-over player is up again, showing that recovery does
    // not bring the box back. Retry_fun() does, and without a frame in between.
    c.w.step_seconds(3.0f);
    EXPECT_FALSE(box->enabled());
    c.gm->Retry_fun();
    EXPECT_TRUE(box->enabled());
}

TEST(FallColliders, WithoutAGameManagerAPlayerContactIsReportedAndChangesNothing) {
    testing_support::GameWorld w;
    auto& course = w.object("Course");
    auto& finish_obj = w.object("Finish", &course);
    auto* finish = &w.add<play::Win_collider>(finish_obj);
    auto& box_obj = w.object("BoxHazard", &course);
    auto& box_collider = w.add<platform::BoxCollider>(box_obj);
    auto* box = &w.add<play::fall_collider>(box_obj);
    auto& ball_obj = w.object("Ball", &course);
    auto& ball_collider = w.add<platform::SphereCollider>(ball_obj);
    auto* ball = &w.add<play::fall_collider_Balls>(ball_obj);
    auto& capsule_obj = w.object("Capsule", &course);
    // The capsule, like the finish and the fail zone, gets no collider here; the exact one-line
    // match below shows that none of them reports that.
    auto* capsule = &w.add<play::fall_collider_capsule>(capsule_obj);
    auto& fail_obj = w.object("FailZone", &course);
    auto* fail = &w.add<play::Fall_Collider_Fail>(fail_obj);
    auto& player = w.object("Player");
    player.set_tag("Player");
    auto& racer = w.object("Racer");
    racer.set_tag("Racer");
    auto& stray = w.object("Stray");
    w.build(course);
    w.build(player);
    w.build(racer);
    w.build(stray);
    // A manager left from an earlier test would take the contacts and void the checks below, so
    // its absence is confirmed first.
    ASSERT_EQ(play::GameManager_AR::instance(), nullptr);

    struct Case {
        std::function<void(SceneObject&)> contact;
        const char* line;
    };
    const Case cases[] = {
        {[&](SceneObject& o) { finish->on_trigger_exit(o); },
         "Win_collider 'Course/Finish': there is no game manager to tell who finished"},
        {[&](SceneObject& o) { box->on_trigger_enter(o); },
         "fall_collider 'Course/BoxHazard': there is no game manager to knock the player over"},
        {[&](SceneObject& o) { ball->on_collision_enter(o); },
         "fall_collider_Balls 'Course/Ball': there is no game manager to knock the player over"},
        {[&](SceneObject& o) { capsule->on_collision_enter(o); },
         "fall_collider_capsule 'Course/Capsule': there is no game manager to knock the player over"},
        {[&](SceneObject& o) { fail->on_trigger_enter(o); },
         "Fall_Collider_Fail 'Course/FailZone': there is no game manager to lose the course"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        c.contact(stray);  // other tags are ignored before anything is looked up
        EXPECT_TRUE(w.log.take_new().empty());
        // The log was emptied by the stray check, so the comparison demands exactly this one line,
        // with nothing extra before or after it.
        c.contact(player);
        EXPECT_EQ(w.log.take_new(), std::vector<std::string>{c.line});
    }
    // The finish also answers to racers, unlike the hazards: a racer leaving it logs one line, and
    // count stays 0 because neither finisher could be passed on.
    finish->on_trigger_exit(racer);
    EXPECT_EQ(w.log.take_new().size(), 1u);
    EXPECT_EQ(finish->count, 0);
    // The box and ball hazards still switch themselves off: they have hit the player.
    EXPECT_FALSE(box_collider.enabled());
    EXPECT_FALSE(ball_collider.enabled());
}

}  // namespace
