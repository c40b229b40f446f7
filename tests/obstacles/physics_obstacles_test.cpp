/*
 * Checks the obstacles that push, spawn, break or remove things, through the forces, object
 * counts, materials and log lines they leave behind. Frame-driven components are run by stepping
 * the world; the trigger-driven ones get on_trigger_enter called by hand, so no overlap has to be
 * simulated. Three small rigs own a world and keep pointers to the objects and components in it.
 * Copies carry their template's name, so counts by name include the template.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "obstacles/Destory_object.h"
#include "obstacles/ballforward.h"
#include "obstacles/ballz.h"
#include "obstacles/destroy.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "support/game_world.h"

using namespace platform;
using obstacles::ballforward;
using obstacles::ballz;
using obstacles::Destory_object;
using testing_support::GameWorld;

namespace {

// Objects of that name still in the scene (not destroyed).
int count_named(const GameWorld& w, const std::string& name) {
    // Destroyed objects can still be listed, so they are skipped. A hidden template counts as
    // well: a template with one copy gives 2.
    int n = 0;
    for (const auto& o : w.scene->objects()) {
        if (o->name() == name && !o->destroyed()) ++n;
    }
    return n;
}

int log_lines_with(const GameWorld& w, const std::string& a, const std::string& b) {
    int n = 0;
    for (const auto& line : w.log.lines()) {
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) ++n;
    }
    return n;
}

// --- ballforward

TEST(PhysicsObstacles, BallforwardPushesOnceThenSteadilyAlongBack) {
    GameWorld w;
    auto& ball = w.object("ball");
    auto& body = w.add<RigidBody>(ball);
    auto& push = w.add<ballforward>(ball);
    // speed2 sizes the push given once, speed the one added per frame times the frame's delta.
    // With a frame of 1/60 s the two sum to -500 - 30 / 60 = -500.5 on Z.
    push.speed = 30;
    push.speed2 = 500;
    w.build(ball);
    ASSERT_GT(w.frame_dt, 0.0f);
    ASSERT_LT(w.frame_dt, w.scene->clock().fixed_step);  // the first frame runs no physics step
    w.step();
    EXPECT_EQ(push.rb.get(), &body);
    // The first push and the first frame's steady push, both still pending.
    EXPECT_NEAR(body.pending_force.z, -500.0f - 30.0f * w.frame_dt, 1e-3f);
    EXPECT_EQ(body.pending_force.x, 0.0f);
    EXPECT_EQ(body.pending_force.y, 0.0f);
}

TEST(PhysicsObstacles, BallforwardPushScalesWithDeltaAndStopsInPause) {
    GameWorld w;
    w.scene->clock().time_scale = 0;  // frame ticks get delta 0 and no physics step runs
    auto& ball = w.object("ball");
    auto& body = w.add<RigidBody>(ball);
    auto& push = w.add<ballforward>(ball);
    push.speed = 30;
    push.speed2 = 2;
    w.build(ball);
    // Fifty ticks with delta 0 add nothing, while the first push is not scaled by delta and stays
    // at -2 because no physics step uses it up.
    w.step(50);
    EXPECT_NEAR(body.pending_force.z, -2.0f, 1e-6f);  // only the first push
}

TEST(PhysicsObstacles, BallforwardWithoutRigidBodyDoesNothing) {
    GameWorld w;
    auto& ball = w.object("ball");
    auto& push = w.add<ballforward>(ball);
    push.speed = 30;
    push.speed2 = 500;
    w.build(ball);
    w.step(30);
    EXPECT_FALSE(push.rb);
    EXPECT_EQ(log_lines_with(w, "ballforward", "RigidBody"), 1);
    push.start_routine("mass");  // also harmless without a body
    w.step(60);
}

TEST(PhysicsObstacles, BallforwardMassRoutineLightensForHalfASecond) {
    GameWorld w;
    auto& ball = w.object("ball");
    auto& body = w.add<RigidBody>(ball);
    auto& push = w.add<ballforward>(ball);
    w.build(ball);
    w.step();
    ASSERT_NE(push.start_routine("mass"), 0u);
    EXPECT_FLOAT_EQ(body.mass, 0.1f);  // the first step runs at once
    // 15 frames here and 13 after the pause make 28, about 0.47 s at 60 frames a second, still
    // short of 0.5; three more make 31, about 0.52 s, and the mass is back at 1.
    w.step(15);
    w.scene->clock().time_scale = 0;  // a pause holds the wait
    w.step(120);
    EXPECT_FLOAT_EQ(body.mass, 0.1f);
    w.scene->clock().time_scale = 1;
    w.step(13);
    EXPECT_FLOAT_EQ(body.mass, 0.1f);
    w.step(3);
    EXPECT_FLOAT_EQ(body.mass, 1.0f);
}

// --- ballz

struct BallzRig {
    GameWorld w;
    SceneObject* tmpl = nullptr;
    SceneObject* point = nullptr;
    ballz* spawner = nullptr;
    // The 90 degree turn of the point makes a copied rotation visible, as copies are expected with
    // none. No frame is stepped here, so a test can still change fields before the spawner's first
    // tick.
    explicit BallzRig(float timebtwaves) {
        tmpl = &w.object("Ball");
        tmpl->set_active(false);  // a template kept hidden in the scene
        point = &w.object("point");
        point->set_position({3, 4, 5});
        point->set_euler({0, 90, 0});
        auto& s = w.object("spawner");
        spawner = &w.add<ballz>(s);
        spawner->balls = *tmpl;
        spawner->point = *point;
        spawner->timebtwaves = timebtwaves;
        w.build(*tmpl);
        w.build(*point);
        w.build(s);
    }
    // The template shares the name and is not a copy, so it is taken off.
    int copies() const { return count_named(w, "Ball") - 1; }
};

TEST(PhysicsObstacles, BallzFirstCopyOnTheHundredAndFirstFrame) {
    BallzRig r(1.0f);
    r.w.step(100);
    EXPECT_EQ(r.copies(), 0);  // 100 additions of 0.01 stay just below 1 in 32 bits
    EXPECT_LT(r.spawner->spawntime, 1.0f);
    r.w.step();
    EXPECT_EQ(r.copies(), 1);
    EXPECT_EQ(r.spawner->spawntime, 0.0f);
    // The copy set the counter back to 0, so the same 101 frames are needed again: 100 more give
    // nothing and frame 202 makes the second copy.
    r.w.step(100);
    EXPECT_EQ(r.copies(), 1);
    r.w.step();
    EXPECT_EQ(r.copies(), 2);
    // At the point's world position with no rotation.
    for (const auto& o : r.w.scene->objects()) {
        if (o->name() != "Ball" || o.get() == r.tmpl) continue;
        EXPECT_EQ(o->position(), (Vec3{3, 4, 5}));
        EXPECT_EQ(o->rotation(), Quat{});
    }
}

TEST(PhysicsObstacles, BallzCopiesEveryFrameWhenTheIntervalIsNotPositive) {
    for (const float t : {0.0f, -1.0f}) {
        SCOPED_TRACE(t);
        BallzRig r(t);
        // The counter starts at 0 and has already reached an interval of 0 or -1, so no frame is
        // spent waiting.
        r.w.step(5);
        EXPECT_EQ(r.copies(), 5);
    }
}

TEST(PhysicsObstacles, BallzCountsFramesWhilePausedAndKeepsItsCounterWhenHidden) {
    BallzRig r(1.0f);
    r.w.scene->clock().time_scale = 0;
    r.w.step(101);
    EXPECT_EQ(r.copies(), 1);  // frames, not seconds
    r.w.scene->clock().time_scale = 1;
    r.w.step(50);
    const float kept = r.spawner->spawntime;
    r.spawner->object().set_active(false);
    r.w.step(300);
    EXPECT_EQ(r.spawner->spawntime, kept);
    EXPECT_EQ(r.copies(), 1);
    r.spawner->object().set_active(true);
    // 50 frames before hiding and 50 now make 100 additions, just short of 1; the next frame
    // completes the count. Had hiding cleared the counter, the copy would come 50 frames later.
    r.w.step(50);
    EXPECT_EQ(r.copies(), 1);
    r.w.step();
    EXPECT_EQ(r.copies(), 2);
}

TEST(PhysicsObstacles, BallzWithoutTemplateOrPointMakesNothingAndSaysSo) {
    struct Case {
        const char* field;
        bool has_template, has_point;
    };
    for (const Case& c : {Case{"balls", false, true}, Case{"point", true, false}}) {
        SCOPED_TRACE(c.field);
        // An interval of 0 would give 20 copies in 20 frames, so a count of 0 shows that the empty
        // field stops the spawner. The single log line shows that the report is not repeated per
        // frame.
        BallzRig r(0.0f);
        if (!c.has_template) r.spawner->balls.reset();
        if (!c.has_point) r.spawner->point.reset();
        r.w.step(20);
        EXPECT_EQ(r.copies(), 0);
        EXPECT_EQ(log_lines_with(r.w, "ballz", std::string("field ") + c.field), 1);
    }
}

// --- destroy (the breakable piece)

struct BreakRig {
    GameWorld w;
    SceneObject* piece = nullptr;
    obstacles::destroy* breaker = nullptr;
    SceneObject* player = nullptr;
    SceneObject* racer = nullptr;
    SceneObject* capsule = nullptr;
    std::vector<SceneObject*> templates;
    explicit BreakRig(int count) {
        auto& holder = w.object("holder");
        // The holder's offset tells world from local position: copies must appear at X 10 + 1 =
        // 11, not at 1. The piece's own 30 degree turn likewise shows whether its rotation leaks
        // into the copies, which are expected with none.
        holder.set_position({10, 0, 0});
        piece = &w.object("piece", &holder);
        piece->set_local_position({1, 2, 3});
        piece->set_euler({0, 30, 0});
        breaker = &w.add<obstacles::destroy>(*piece);
        for (int i = 0; i < count; ++i) {
            auto& t = w.object("Chunk" + std::to_string(i));
            t.set_active(false);
            w.build(t);
            breaker->cubes.push_back(t);
            templates.push_back(&t);
        }
        w.build(holder);
        player = &w.scene->spawn("player");
        player->set_tag("Player");
        racer = &w.scene->spawn("racer");
        racer->set_tag("Racer");
        capsule = &w.scene->spawn("capsule");
        capsule->set_tag("Capsule");
    }
};

TEST(PhysicsObstacles, BreakablePieceLeavesItsPiecesWhereItStood) {
    for (const int n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        BreakRig r(n);
        // This handle reads empty once the piece is gone; the rig's raw pointer must not be used
        // after that.
        ObjectRef self(*r.piece);
        r.w.step();
        r.breaker->on_trigger_enter(*r.player);
        r.w.step();
        EXPECT_FALSE(self);
        for (int i = 0; i < n; ++i) {
            const std::string name = "Chunk" + std::to_string(i);
            EXPECT_EQ(count_named(r.w, name), 2) << name;  // template and one copy
            for (const auto& o : r.w.scene->objects()) {
                if (o->name() != name || o.get() == r.templates[i]) continue;
                EXPECT_EQ(o->position(), (Vec3{11, 2, 3}));
                EXPECT_EQ(o->rotation(), Quat{});
            }
        }
    }
}

TEST(PhysicsObstacles, BreakablePieceIgnoresRacersAndCapsules) {
    BreakRig r(2);
    r.w.step();
    r.breaker->on_trigger_enter(*r.racer);
    r.breaker->on_trigger_enter(*r.capsule);
    r.w.step();
    EXPECT_TRUE(r.piece->live());
    EXPECT_EQ(count_named(r.w, "Chunk0"), 1);
    EXPECT_EQ(count_named(r.w, "Chunk1"), 1);
}

TEST(PhysicsObstacles, BreakablePieceBreaksOnceEvenWhenTouchedTwiceInAStep) {
    BreakRig r(1);
    r.w.step();
    r.breaker->on_trigger_enter(*r.player);
    r.breaker->on_trigger_enter(*r.player);
    // Template plus one copy. No frame runs between the two touches, so the second one reaches the
    // same component and would make the count 3 if it broke again.
    EXPECT_EQ(count_named(r.w, "Chunk0"), 2);
}

TEST(PhysicsObstacles, BreakablePieceSkipsAnEmptyTemplateEntry) {
    BreakRig r(2);
    // Emptying the first entry rather than the last shows that the loop goes on past a gap: Chunk1
    // still gets its copy, and the log names the index.
    r.breaker->cubes[0].reset();
    r.w.step();
    r.breaker->on_trigger_enter(*r.player);
    EXPECT_EQ(count_named(r.w, "Chunk1"), 2);
    EXPECT_EQ(log_lines_with(r.w, "destroy", "cubes[0]"), 1);
}

// --- Destory_object (the capsule removers)

struct VolumeRig {
    GameWorld w;
    Destory_object* remover = nullptr;
    Destory_object* destroyer = nullptr;
    SceneObject* capsule = nullptr;
    MeshCollider* mesh = nullptr;
    // The two volumes differ in isFriction_remover: destroyer keeps the default, with which a
    // touch removes the capsule. The step at the end gets the first frames over before a test
    // touches anything.
    VolumeRig() {
        auto& a = w.object("friction_volume");
        remover = &w.add<Destory_object>(a);
        remover->isFriction_remover = true;
        auto& b = w.object("kill_volume");
        destroyer = &w.add<Destory_object>(b);
        capsule = &w.object("capsule");
        capsule->set_tag("Capsule");
        w.add<RigidBody>(*capsule);
        mesh = &w.add<MeshCollider>(*capsule);
        mesh->shape = "capsule";
        mesh->has_material = true;
        mesh->friction = 0.9f;
        mesh->bounciness = 0.3f;
        w.build(a);
        w.build(b);
        w.build(*capsule);
        w.step();
    }
};

TEST(PhysicsObstacles, FrictionRemoverKeepsTheCapsuleAndClearsItsMaterial) {
    VolumeRig r;
    const auto version = r.mesh->shape_version();
    r.remover->on_trigger_enter(*r.capsule);
    r.w.step();
    EXPECT_TRUE(r.capsule->live());
    EXPECT_FALSE(r.mesh->has_material);
    EXPECT_GT(r.mesh->shape_version(), version);  // the physics world picks the change up
    // A second, destroying volume then removes it.
    ObjectRef ref(*r.capsule);
    r.destroyer->on_trigger_enter(*r.capsule);
    r.w.step();
    EXPECT_FALSE(ref);
}

TEST(PhysicsObstacles, CapsuleRemoversLetOtherObjectsPass) {
    for (const char* tag : {"", "Player", "Racer"}) {
        SCOPED_TRACE(tag);
        // A new rig per tag keeps one round's effects out of the next. Both volumes are tried, so
        // neither clearing the material nor destroying may happen without the Capsule tag.
        VolumeRig r;
        r.capsule->set_tag(tag);
        r.remover->on_trigger_enter(*r.capsule);
        r.destroyer->on_trigger_enter(*r.capsule);
        r.w.step();
        EXPECT_TRUE(r.capsule->live());
        EXPECT_TRUE(r.mesh->has_material);
        EXPECT_FLOAT_EQ(r.mesh->friction, 0.9f);
    }
}

TEST(PhysicsObstacles, FrictionRemoverOnACapsuleWithoutMeshColliderDoesNothing) {
    GameWorld w;
    auto& v = w.object("friction_volume");
    auto& remover = w.add<Destory_object>(v);
    remover.isFriction_remover = true;
    auto& capsule = w.object("capsule");
    capsule.set_tag("Capsule");
    // The tag matches, but the remover works on a MeshCollider; a BoxCollider's material stays as
    // it was and the mismatch is logged.
    auto& box = w.add<BoxCollider>(capsule);
    box.has_material = true;
    w.build(v);
    w.build(capsule);
    w.step();
    remover.on_trigger_enter(capsule);
    w.step();
    EXPECT_TRUE(capsule.live());
    EXPECT_TRUE(box.has_material);
    EXPECT_EQ(log_lines_with(w, "Destory_object", "no MeshCollider"), 1);
}

}  // namespace
