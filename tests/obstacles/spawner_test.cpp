/*
 * Runs an obstacle spawner inside a small simulated world and checks when copies appear, where
 * they appear and what gets logged. SpawnerRig builds the scene with the course hidden, so nothing
 * is scheduled until a test shows the course, and that moment is the zero point for the timing
 * checks. Tests then step frames and count active objects tagged Capsule. The last test builds its
 * own world, because the rig always includes a game manager.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "obstacles/leve_spawner.h"
#include "platform/physics/collider.h"
#include "play/GameManager_AR.h"
#include "support/game_world.h"

using namespace platform;
using obstacles::leve_spawner;
using testing_support::GameWorld;

namespace {

// A course root (hidden, as at scene load) with its spawner, three spawn
// points, a capsule template under a hidden holder, and a game manager that
// lists one box and one ball hazard.
struct SpawnerRig {
    // The raw pointers below refer to objects and components created through this world, so they
    // are good only as long as the rig lives.
    GameWorld w;
    play::GameManager_AR* gm = nullptr;
    SceneObject* course = nullptr;
    leve_spawner* spawner = nullptr;
    SceneObject* points[3] = {};
    SceneObject* capsule_template = nullptr;
    BoxCollider* box = nullptr;
    SphereCollider* sphere = nullptr;

    SpawnerRig() {
        auto& manager = w.object("GameManager");
        gm = &w.add<play::GameManager_AR>(manager);
        auto& hazard_box = w.object("hazard_box");
        box = &w.add<BoxCollider>(hazard_box);
        box->is_trigger = true;
        auto& hazard_ball = w.object("hazard_ball");
        sphere = &w.add<SphereCollider>(hazard_ball);
        gm->Box_collider = {hazard_box};
        gm->SpherCollider = {hazard_ball};

        auto& holder = w.object("templates");
        holder.set_active(false);
        capsule_template = &w.object("Capsule", &holder);
        // Copies are counted by this tag, so a spawned copy has to carry it over from the
        // template.
        capsule_template->set_tag("Capsule");

        course = &w.object("Level1");
        course->set_active(false);
        auto& s = w.object("spawner", course);
        spawner = &w.add<leve_spawner>(s);
        spawner->Spawn_obj = *capsule_template;
        // Every point has its own pose, so a copy can be traced back to its point. Points 1 and 2
        // are 4 units apart and turned opposite ways.
        const Vec3 places[3] = {{-5, 0, 0}, {0, 3, 20}, {4, 3, 20}};
        const Vec3 turns[3] = {{0, 0, 0}, {0, 90, 0}, {0, -90, 0}};
        for (int i = 0; i < 3; ++i) {
            points[i] = &w.object("point" + std::to_string(i), course);
            points[i]->set_position(places[i]);
            points[i]->set_euler(turns[i]);
            spawner->Spawn_point.push_back(*points[i]);
        }
        // The course is built while still hidden, after the manager and the hazards, so the
        // spawner finds them in place when a test first shows it.
        for (SceneObject* root : {&manager, &hazard_box, &hazard_ball, &holder, course}) w.build(*root);
        w.step();
    }
    // Live capsules (the template sits under a hidden holder, so it is not one).
    int copies() const { return static_cast<int>(w.scene->tagged("Capsule").size()); }
    // Clock time of the frame in which the copy count first exceeds `n`, or -1.
    float run_until_more_than(int n, float limit_s) {
        const float end = w.clock() + limit_s;
        while (w.clock() < end) {
            w.step();
            if (copies() > n) return w.clock();
        }
        return -1;
    }
};

TEST(Spawner, ShowingTheCourseReArmsHazardsAndClearsTheFailedFlag) {
    SpawnerRig r;
    // Put all three in the opposite state first, so the checks below can pass only if showing the
    // course changes them. No frame is stepped in between, so the work has to happen within
    // set_active itself.
    r.box->set_enabled(false);
    r.sphere->set_enabled(false);
    r.gm->isfailed = true;
    r.course->set_active(true);
    EXPECT_TRUE(r.box->enabled());
    EXPECT_TRUE(r.sphere->enabled());
    EXPECT_FALSE(r.gm->isfailed);
    EXPECT_TRUE(r.spawner->is_invoking("Insiate_obj"));
    r.course->set_active(false);
    EXPECT_FALSE(r.spawner->is_invoking("Insiate_obj"));
}

TEST(Spawner, FirstCopyFiveSecondsAfterShowingThenEveryFive) {
    SpawnerRig r;
    // Move the clock off its starting value, so the five seconds are proven to count from showing
    // and not from the start of the world.
    r.w.step(17);
    const float shown = r.w.clock();
    r.course->set_active(true);
    const float first = r.run_until_more_than(0, 6);
    ASSERT_GT(first, 0);
    EXPECT_NEAR(first - shown, 5.0f, r.w.frame_dt + 1e-4f);
    const float second = r.run_until_more_than(1, 6);
    // Measured from showing rather than from the first copy, so a delay in the first call cannot
    // add to the allowance for the second.
    EXPECT_NEAR(second - shown, 10.0f, r.w.frame_dt + 1e-4f);
    EXPECT_EQ(r.copies(), 2);
}

TEST(Spawner, HiddenBeforeFiveSecondsMakesNoCopyAndShowingAgainRestartsTheRhythm) {
    SpawnerRig r;
    r.course->set_active(true);
    // Stops 0.1 s short of the first call. A repeat that survived hiding would fire several times
    // in the 20 s that follow.
    r.w.step_seconds(4.9f);
    r.course->set_active(false);
    r.w.step_seconds(20);
    EXPECT_EQ(r.copies(), 0);
    const float shown = r.w.clock();
    r.course->set_active(true);
    const float first = r.run_until_more_than(0, 6);
    ASSERT_GT(first, 0);
    EXPECT_NEAR(first - shown, 5.0f, r.w.frame_dt + 1e-4f);
}

TEST(Spawner, RetryHidingAndShowingInOneStepRestartsTheRhythm) {
    SpawnerRig r;
    r.course->set_active(true);
    r.w.step_seconds(3);
    r.gm->isfailed = true;
    r.box->set_enabled(false);
    const float reshown = r.w.clock();
    // No frame runs between hiding and showing. If the old schedule survived, its next call would
    // come about 2 s after this point, since 3 of its 5 seconds have passed, and the check for 5 s
    // would fail.
    r.course->set_active(false);
    r.course->set_active(true);
    EXPECT_FALSE(r.gm->isfailed);
    EXPECT_TRUE(r.box->enabled());
    const float first = r.run_until_more_than(0, 6);
    ASSERT_GT(first, 0);
    EXPECT_NEAR(first - reshown, 5.0f, r.w.frame_dt + 1e-4f);
}

TEST(Spawner, PauseHoldsTheRhythm) {
    SpawnerRig r;
    r.course->set_active(true);
    r.w.step_seconds(2);
    r.w.scene->clock().time_scale = 0;
    r.w.step_seconds(30);
    EXPECT_EQ(r.copies(), 0);
    r.w.scene->clock().time_scale = 1;
    // Only unpaused time counts: 2 + 2.9 = 4.9 s gives no copy yet, and the further 0.2 s passes
    // the 5 s mark.
    r.w.step_seconds(2.9f);
    EXPECT_EQ(r.copies(), 0);
    r.w.step_seconds(0.2f);
    EXPECT_EQ(r.copies(), 1);
}

TEST(Spawner, CopiesUsePointsOneAndTwoAboutEquallyAndNeverZero) {
    SpawnerRig r;
    r.course->set_active(true);
    const int calls = 2000;
    // Calling the method directly avoids simulating 2000 × 5 = 10000 seconds of play.
    for (int i = 0; i < calls; ++i) r.spawner->Insiate_obj();
    int at[3] = {0, 0, 0};
    for (SceneObject* c : r.w.scene->tagged("Capsule")) {
        bool matched = false;
        for (int p = 0; p < 3; ++p) {
            if (distance(c->position(), r.points[p]->position()) < 1e-5f) {
                ++at[p];
                matched = true;
                const Quat a = c->rotation(), b = r.points[p]->rotation();
                // The absolute value accepts q and -q, which are the same rotation. Turns of 90
                // and -90 degrees about Y give a dot product of 0, so a copy with the other
                // point's rotation fails.
                EXPECT_NEAR(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-5f);
            }
        }
        EXPECT_TRUE(matched);
    }
    EXPECT_EQ(at[0], 0);
    EXPECT_EQ(at[1] + at[2], calls);
    // Equal chance: within about five standard deviations (sd = sqrt(2000) / 2, about 22).
    EXPECT_NEAR(at[1], calls / 2, 110);
    EXPECT_NEAR(at[2], calls / 2, 110);
}

TEST(Spawner, MissingTemplateOrShortPointListMakesNoCopyAndNamesTheField) {
    struct Case {
        const char* name;
        const char* field;  // text the log line must hold
        void (*spoil)(SpawnerRig&);
    };
    // Each spoil function breaks one field before the course is shown. In the last case the list
    // keeps its length but entries 1 and 2, the ones that get picked, are empty, and the bracket
    // in the expected text demands a message that gives an index.
    const Case cases[] = {
        {"no template", "Spawn_obj", [](SpawnerRig& r) { r.spawner->Spawn_obj.reset(); }},
        {"no points", "Spawn_point", [](SpawnerRig& r) { r.spawner->Spawn_point.clear(); }},
        {"two points", "Spawn_point", [](SpawnerRig& r) { r.spawner->Spawn_point.resize(2); }},
        {"empty entries", "Spawn_point[",
         [](SpawnerRig& r) {
             r.spawner->Spawn_point[1].reset();
             r.spawner->Spawn_point[2].reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpawnerRig r;
        c.spoil(r);
        r.course->set_active(true);
        r.w.step_seconds(11);  // two repeating calls
        EXPECT_EQ(r.copies(), 0);
        int lines = 0;
        for (const auto& line : r.w.log.lines()) {
            if (line.find("leve_spawner") != std::string::npos && line.find(c.field) != std::string::npos) ++lines;
        }
        // The calls at 5 s and 10 s each log their own line, so a missing field is reported on
        // every attempt and not just once.
        EXPECT_EQ(lines, 2);
    }
}

TEST(Spawner, WithoutAGameManagerItStillSpawnsAndSaysSo) {
    GameWorld w;
    auto& holder = w.object("templates");
    holder.set_active(false);
    auto& tmpl = w.object("Capsule", &holder);
    tmpl.set_tag("Capsule");
    auto& s = w.object("spawner");
    auto& sp = w.add<leve_spawner>(s);
    sp.Spawn_obj = tmpl;
    for (int i = 0; i < 3; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        sp.Spawn_point.push_back(w.scene->spawn(name));
    }
    w.build(holder);
    // A manager still registered here would make this the ordinary case, so the test stops before
    // the spawner is built.
    ASSERT_EQ(play::GameManager_AR::instance(), nullptr);
    // This spawner has no hidden parent, so building it starts the rhythm at once and 5.1 s covers
    // exactly one call.
    w.build(s);
    w.step_seconds(5.1f);
    EXPECT_EQ(w.scene->tagged("Capsule").size(), 1u);
    int lines = 0;
    for (const auto& line : w.log.lines()) {
        if (line.find("leve_spawner") != std::string::npos && line.find("GameManager_AR") != std::string::npos)
            ++lines;
    }
    EXPECT_EQ(lines, 1);
}

}  // namespace
