#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/services/debug_log.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

// Writes every contact it receives as "<own name> enter|exit|hit <other name>".
std::vector<std::string>* g_contacts = nullptr;

class ContactLog : public Component {
public:
    void note(const char* what, SceneObject& other) {
        if (g_contacts) g_contacts->push_back(object().name() + " " + what + " " + other.name());
    }
    void on_trigger_enter(SceneObject& o) override { note("enter", o); }
    void on_trigger_exit(SceneObject& o) override { note("exit", o); }
    void on_collision_enter(SceneObject& o) override { note("hit", o); }
};

// What a contact makes this object do (the game's hazards and removers).
class Reactor : public Component {
public:
    enum Mode { DestroyOther, DisableOwnCollider };
    int mode = DestroyOther;
    void on_trigger_enter(SceneObject& other) override {
        if (mode == DestroyOther) {
            scene().destroy(other);
        } else {
            object().get<Collider>()->set_enabled(false);
        }
    }
};

// Swings its object about X by ping-pong between two angles (a swinging hazard).
class Swinger : public Component {
public:
    float from_deg = 60, to_deg = -60, speed_dps = 120;
    bool running = true;
    float t = 0;
    void on_frame(float dt) override {
        if (!running) return;
        t += dt;
        const float span = std::fabs(to_deg - from_deg);
        const float s = ping_pong(t * speed_dps, span) / span;
        object().set_local_euler({from_deg + (to_deg - from_deg) * s, 0, 0});
    }
};

// Pushes its rigid body with a steady force every physics step.
class Pusher : public Component {
public:
    Vec3 force{};
    void on_physics(float) override { object().get<RigidBody>()->add_force(force); }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_contacts = &contacts;
        w.add_class<ContactLog>("ContactLog");
        w.add_class<Reactor>("Reactor");
        w.add_class<Swinger>("Swinger");
        w.add_class<Pusher>("Pusher");
        w.scene->clock().fixed_step = 1.0f / 60.0f;  // one physics step per test frame
    }
    void TearDown() override { g_contacts = nullptr; }

    std::vector<std::string> take() {
        auto c = contacts;
        contacts.clear();
        return c;
    }
    PhysicsWorld& physics() { return *PhysicsWorld::of(*w.scene); }

    SceneObject& box(const char* name, const Vec3& pos, const Vec3& size, bool trigger = false) {
        auto& o = w.object(name);
        o.set_position(pos);
        auto& c = w.add<BoxCollider>(o);
        c.size = size;
        c.is_trigger = trigger;
        w.add<ContactLog>(o);
        return o;
    }
    SceneObject& ball(const char* name, const Vec3& pos, float radius = 0.5f, bool gravity = true) {
        auto& o = w.object(name);
        o.set_position(pos);
        w.add<SphereCollider>(o).radius = radius;
        auto& rb = w.add<RigidBody>(o);
        rb.use_gravity = gravity;
        rb.linear_damping = 0;
        rb.angular_damping = 0;
        w.add<ContactLog>(o);
        return o;
    }
    SceneObject& ground() {
        auto& g = box("ground", {0, -0.5f, 0}, {40, 1, 40});
        w.build(g);
        return g;
    }

    std::vector<std::string> contacts;
    TestWorld w;
};

// --- Triggers -------------------------------------------------------------

struct MoverCase {
    const char* name;
    enum Kind { DynamicBody, KinematicCollider, KinematicRigidBody } kind;
};

class PhysicsTriggerPass : public PhysicsTest, public ::testing::WithParamInterface<MoverCase> {};

TEST_P(PhysicsTriggerPass, PassingThroughGivesOneEnterThenOneExit) {
    auto& gate = box("gate", {0, 0, 0}, {2, 2, 2}, true);
    w.build(gate);
    auto& mover = w.object("mover");
    mover.set_position({-4, 0, 0});
    w.add<SphereCollider>(mover).radius = 0.5f;
    w.add<ContactLog>(mover);
    RigidBody* rb = nullptr;
    if (GetParam().kind != MoverCase::KinematicCollider) {
        rb = &w.add<RigidBody>(mover);
        rb->use_gravity = false;
        rb->linear_damping = 0;
        rb->is_kinematic = GetParam().kind == MoverCase::KinematicRigidBody;
    }
    w.build(mover);
    if (GetParam().kind == MoverCase::DynamicBody) rb->set_velocity({4, 0, 0});
    for (int f = 0; f < 150; ++f) {
        if (GetParam().kind != MoverCase::DynamicBody) mover.set_position({-4 + 4.0f * (f + 1) / 60.0f, 0, 0});
        w.step();
    }
    EXPECT_GT(mover.position().x, 4.0f);
    EXPECT_EQ(take(), (std::vector<std::string>{"gate enter mover", "mover enter gate", "gate exit mover",
                                                "mover exit gate"}));
}

INSTANTIATE_TEST_SUITE_P(PhysicsMovers, PhysicsTriggerPass,
                         ::testing::Values(MoverCase{"Dynamic", MoverCase::DynamicBody},
                                           MoverCase{"KinematicCollider", MoverCase::KinematicCollider},
                                           MoverCase{"KinematicRigidBody", MoverCase::KinematicRigidBody}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, SwitchedOffTriggerReportsNothing) {
    auto& gate = box("gate", {0, 0, 0}, {2, 2, 2}, true);
    gate.get<BoxCollider>()->set_enabled(false);
    w.build(gate);
    auto& b = ball("ball", {-4, 0, 0}, 0.5f, false);
    w.build(b);
    b.get<RigidBody>()->set_velocity({4, 0, 0});
    w.step(150);
    EXPECT_GT(b.position().x, 4.0f);
    EXPECT_TRUE(take().empty());
}

TEST_F(PhysicsTest, SwitchingTriggerOffInsideEndsWithoutExitAndOnAgainEntersAnew) {
    auto& gate = box("gate", {0, 0, 0}, {4, 4, 4}, true);
    w.build(gate);
    auto& b = ball("ball", {0, 0, 0}, 0.5f, false);
    w.build(b);
    w.step(5);
    EXPECT_EQ(take(), (std::vector<std::string>{"gate enter ball", "ball enter gate"}));
    auto* c = gate.get<BoxCollider>();
    c->set_enabled(false);
    w.step(5);
    EXPECT_TRUE(take().empty());
    c->set_enabled(true);
    w.step(5);
    EXPECT_EQ(take(), (std::vector<std::string>{"gate enter ball", "ball enter gate"}));
    // Hiding the body inside the volume works the same way.
    b.set_active(false);
    w.step(5);
    EXPECT_TRUE(take().empty());
    b.set_active(true);
    w.step(5);
    EXPECT_EQ(take(), (std::vector<std::string>{"gate enter ball", "ball enter gate"}));
    // And the volume notices a body at rest in it leaving.
    b.get<RigidBody>()->set_velocity({6, 0, 0});
    w.step(60);
    EXPECT_EQ(take(), (std::vector<std::string>{"gate exit ball", "ball exit gate"}));
}

TEST_F(PhysicsTest, SwitchedOffMoverPassesThroughUnseenAndOffInsideEndsWithoutExit) {
    auto& gate = box("gate", {0, 0, 0}, {2, 2, 2}, true);
    w.build(gate);
    auto& slab = box("slab", {-4, 0, 0}, {0.5f, 0.5f, 0.5f});  // a kinematic collider moved by script
    auto* c = slab.get<BoxCollider>();
    c->set_enabled(false);
    w.build(slab);
    for (int f = 0; f < 120; ++f) {
        slab.set_position({-4 + 8.0f * f / 119.0f, 0, 0});
        w.step();
    }
    EXPECT_TRUE(take().empty());
    // Back inside and switched on: a new enter; off again: no exit.
    slab.set_position({0, 0, 0});
    c->set_enabled(true);
    w.step(3);
    EXPECT_EQ(take(), (std::vector<std::string>{"gate enter slab", "slab enter gate"}));
    c->set_enabled(false);
    w.step(3);
    slab.set_position({5, 0, 0});
    w.step(3);
    EXPECT_TRUE(take().empty());
}

TEST_F(PhysicsTest, TriggerSeesStillAndSleepingBodiesAppearInside) {
    // A ball resting on the ground long enough to sleep; then a volume is switched on around it.
    ground();
    auto& b = ball("ball", {0, 0.5f, 0});
    w.build(b);
    w.step(300);  // 2 s for the new ground to sleep, 2 s more for the ball
    take();
    EXPECT_TRUE(b.get<RigidBody>()->sleeping());
    auto& gate = box("gate", {0, 1, 0}, {3, 3, 3}, true);
    w.build(gate);
    w.step(2);
    EXPECT_EQ(take(), (std::vector<std::string>{"ground enter gate", "gate enter ground", "ball enter gate",
                                                "gate enter ball"}));
}

struct ReactionCase {
    const char* name;
    int mode;
};

class PhysicsTriggerReaction : public PhysicsTest, public ::testing::WithParamInterface<ReactionCase> {};

// Two volumes in one place, two balls entering in the same step: what the
// first report does (destroy the ball, switch the volume off) drops the rest.
TEST_P(PhysicsTriggerReaction, ContactsEndedDuringDispatchAreDropped) {
    auto& first = box("first", {0, 0, 0}, {2, 2, 2}, true);
    w.add<Reactor>(first).mode = GetParam().mode;
    w.build(first);
    auto& second = box("second", {0, 0, 0}, {2, 2, 2}, true);
    w.build(second);
    auto& a = ball("a", {-3, 0, 0}, 0.5f, false);
    auto& b = ball("b", {3, 0, 0}, 0.5f, false);
    w.build(a);
    w.build(b);
    a.get<RigidBody>()->set_velocity({6, 0, 0});
    b.get<RigidBody>()->set_velocity({-6, 0, 0});
    w.step(20);
    const auto got = take();
    if (GetParam().mode == Reactor::DestroyOther) {
        // Each ball is destroyed by its first report; the ball itself hears nothing.
        EXPECT_EQ(got, (std::vector<std::string>{"first enter a", "first enter b"}));
        EXPECT_EQ(w.scene->find_path("a"), nullptr);
        EXPECT_EQ(w.scene->find_path("b"), nullptr);
    } else {
        // Switched off after its first report: "a" never hears of "first".
        EXPECT_EQ(got, (std::vector<std::string>{"first enter a", "second enter a", "a enter second",
                                                 "second enter b", "b enter second"}));
        EXPECT_FALSE(first.get<BoxCollider>()->enabled());
    }
}

INSTANTIATE_TEST_SUITE_P(PhysicsReactions, PhysicsTriggerReaction,
                         ::testing::Values(ReactionCase{"DestroyOther", Reactor::DestroyOther},
                                           ReactionCase{"DisableOwnCollider", Reactor::DisableOwnCollider}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Kinematic obstacles --------------------------------------------------

TEST_F(PhysicsTest, SwingingKinematicArmKnocksRestingBody) {
    ground();
    auto& crate = w.object("crate");
    crate.set_position({0, 0.3f, 1.2f});
    w.add<BoxCollider>(crate).size = {0.6f, 0.6f, 0.6f};
    w.add<RigidBody>(crate).mass = 1;
    w.build(crate);
    auto& pivot = w.object("pivot");
    pivot.set_position({0, 3, 0});
    pivot.set_local_euler({60, 0, 0});
    auto& swing = w.add<Swinger>(pivot);
    swing.running = false;
    auto& arm = w.object("arm", &pivot);
    arm.set_local_position({0, -1.45f, 0});
    w.add<BoxCollider>(arm).size = {0.4f, 2.9f, 0.4f};
    w.build(pivot);
    w.step(300);  // the crate settles and falls asleep (the new ground stays awake 2 s)
    EXPECT_NEAR(crate.position().z, 1.2f, 0.01f);
    EXPECT_TRUE(crate.get<RigidBody>()->sleeping());
    swing.running = true;
    w.step(60);
    EXPECT_GT(crate.position().z, 2.0f) << "the arm pushed the crate along its swing";
}

TEST_F(PhysicsTest, StillObstaclesLetBodiesSleepAndMovedOnesWakeThem) {
    ground();
    auto& b = ball("ball", {0, 0.5f, 0});
    w.build(b);
    w.step(300);
    ASSERT_TRUE(b.get<RigidBody>()->sleeping());
    // The ground is moved (a platform starting to slide): the ball wakes and rides along.
    auto& g = *w.scene->find_path("ground");
    for (int i = 0; i < 30; ++i) {
        g.set_position(g.position() + Vec3{0, 0.02f, 0});
        w.step();
    }
    EXPECT_FALSE(b.get<RigidBody>()->sleeping());
    EXPECT_GT(b.position().y, 0.8f);
}

// --- Forces and mass ------------------------------------------------------

TEST_F(PhysicsTest, BodiesAsleepOnAStillColliderFollowWhenItMovesOrGoes) {
    ground();
    auto& shelf = box("shelf", {0, 1, 0}, {2, 0.2f, 2});
    w.build(shelf);
    auto& b = ball("ball", {0, 1.6f, 0});
    w.build(b);
    auto& b2 = ball("ball2", {5, 1.6f, 0});
    auto& shelf2 = box("shelf2", {5, 1, 0}, {2, 0.2f, 2});
    w.build(b2);
    w.build(shelf2);
    w.step_seconds(4);
    ASSERT_TRUE(b.get<RigidBody>()->sleeping());
    ASSERT_TRUE(b2.get<RigidBody>()->sleeping());
    // The first shelf, still until now, is raised: the ball goes up with it.
    for (int f = 0; f < 30; ++f) {
        shelf.set_position({0, 1 + 0.02f * (f + 1), 0});
        w.step();
    }
    EXPECT_NEAR(b.position().y, 1.6f + 0.6f, 0.05f);
    // The second is switched off: its ball falls to the ground.
    shelf2.get<BoxCollider>()->set_enabled(false);
    w.step_seconds(1.5f);
    EXPECT_NEAR(b2.position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, SameForceMovesLightBodyFurtherAndMassChangesAtRunTime) {
    auto& light = ball("light", {0, 0, 0}, 0.5f, false);
    auto& heavy = ball("heavy", {0, 0, 5}, 0.5f, false);
    light.get<RigidBody>()->mass = 1;
    heavy.get<RigidBody>()->mass = 4;
    w.add<Pusher>(light).force = {2, 0, 0};
    w.add<Pusher>(heavy).force = {2, 0, 0};
    w.build(light);
    w.build(heavy);
    w.step(60);
    // dv = F / m * dt per step, 60 steps of 1/60 s.
    EXPECT_NEAR(light.get<RigidBody>()->velocity().x, 2.0f, 1e-3f);
    EXPECT_NEAR(heavy.get<RigidBody>()->velocity().x, 0.5f, 1e-3f);
    EXPECT_NEAR(light.position().x, 4 * heavy.position().x, 1e-2f);
    heavy.get<RigidBody>()->set_mass(1);
    w.step(60);
    EXPECT_NEAR(heavy.get<RigidBody>()->velocity().x, 2.5f, 1e-3f);
    // Writing the field directly works as well.
    heavy.get<RigidBody>()->mass = 2;
    w.step(60);
    EXPECT_NEAR(heavy.get<RigidBody>()->velocity().x, 3.5f, 1e-3f);
}

TEST_F(PhysicsTest, ForcesAddedBetweenStepsActOnceOverTheNextStep) {
    auto& b = ball("b", {0, 0, 0}, 0.5f, false);
    w.build(b);
    auto* rb = b.get<RigidBody>();
    w.step();
    rb->add_force({0, 0, -60});  // as a frame tick would, after this frame's steps
    rb->add_force({0, 0, -60});
    w.step();
    EXPECT_NEAR(rb->velocity().z, -2.0f, 1e-4f);  // 120 N * 1 kg * 1/60 s
    w.step();
    EXPECT_NEAR(rb->velocity().z, -2.0f, 1e-4f);
    rb->add_impulse({0, 3, 0});
    w.step();
    EXPECT_NEAR(rb->velocity().y, 3.0f, 1e-4f);
    rb->set_velocity({1, 0, 0});
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-6f);
    EXPECT_NEAR(rb->velocity().z, 0.0f, 1e-6f);
}

TEST_F(PhysicsTest, KinematicSwitchHoldsAndReleasesBody) {
    ground();
    auto& b = ball("b", {0, 5, 0});
    w.build(b);
    auto* rb = b.get<RigidBody>();
    rb->set_is_kinematic(true);
    w.step(30);
    EXPECT_FLOAT_EQ(b.position().y, 5.0f);
    b.set_position({1, 4, 0});  // a kinematic body follows its object
    w.step(5);
    EXPECT_FLOAT_EQ(b.position().y, 4.0f);
    EXPECT_NEAR(physics().raycast({1, 10, 0}, {1, -10, 0})->point.y, 4.5f, 1e-3f);
    rb->set_is_kinematic(false);
    w.step(120);
    EXPECT_NEAR(b.position().y, 0.5f, 0.05f);
    EXPECT_NEAR(b.position().x, 1.0f, 0.05f);
}

// --- Collision reports ----------------------------------------------------

TEST_F(PhysicsTest, CollisionEnterOncePerNewTouchingPair) {
    ground();
    auto crate = [&](const char* name, const Vec3& pos) -> SceneObject& {
        auto& o = box(name, pos, {1, 1, 1});
        w.add<RigidBody>(o);
        w.build(o);
        return o;
    };
    auto& a = crate("a", {0, 2, 0});
    w.step(120);  // lands and rests
    EXPECT_EQ(take(), (std::vector<std::string>{"ground hit a", "a hit ground"}));
    crate("b", {0, 3.5f, 0});
    w.step(120);  // lands on a
    EXPECT_EQ(take(), (std::vector<std::string>{"a hit b", "b hit a"}));
    a.set_position({5, 3, 0});  // lifted off and dropped again: a new touch
    w.step(120);
    const auto got = take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "ground hit a"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "a hit ground"), 1);
}

TEST_F(PhysicsTest, KinematicBodiesDoNotReportTouchingEachOther) {
    ground();
    auto& k = box("k", {0, 3, 0}, {1, 1, 1});
    w.build(k);
    for (int i = 0; i < 60; ++i) {
        k.set_position({0, 3 - i * 0.05f, 0});
        w.step();
    }
    EXPECT_TRUE(take().empty());
}

// --- Materials ------------------------------------------------------------

TEST_F(PhysicsTest, ClearedMaterialSlidesFurther) {
    auto& g = ground();
    g.get<BoxCollider>()->set_material(1.0f, 0.0f);
    auto make = [&](const char* name, float z) -> SceneObject& {
        auto& o = w.object(name);
        o.set_position({0, 0.5f, z});
        w.add<BoxCollider>(o).set_material(1.0f, 0.0f);
        auto& rb = w.add<RigidBody>(o);
        rb.freeze_rotation = true;
        w.build(o);
        return o;
    };
    auto& grippy = make("grippy", -3);
    auto& slick = make("slick", 3);
    w.step(10);
    slick.get<BoxCollider>()->clear_material();
    grippy.get<RigidBody>()->set_velocity({6, 0, 0});
    slick.get<RigidBody>()->set_velocity({6, 0, 0});
    w.step(180);
    // mu 1 (1 x 1) against 0.5 (default 0.5 x 1): about twice as far.
    EXPECT_GT(slick.position().x, 1.6f * grippy.position().x);
    EXPECT_GT(grippy.position().x, 0.5f);
}

TEST_F(PhysicsTest, ClearingMaterialOfMovingBodyKeepsItMoving) {
    auto& g = ground();
    g.get<BoxCollider>()->set_material(1.0f, 0.0f);
    auto& o = w.object("capsule");
    o.set_position({0, 0.5f, 0});
    w.add<MeshCollider>(o).set_material(1.0f, 0.0f);
    w.add<RigidBody>(o).freeze_rotation = true;
    w.build(o);
    w.step(10);
    o.get<RigidBody>()->set_velocity({8, 0, 0});
    w.step(5);
    const float before = o.get<RigidBody>()->velocity().x;
    o.get<MeshCollider>()->clear_material();
    EXPECT_NEAR(o.get<RigidBody>()->velocity().x, before, 1e-5f);
    w.step(1);
    EXPECT_GT(o.get<RigidBody>()->velocity().x, before - 0.12f);
}

// --- Shapes, scale and queries -------------------------------------------

TEST_F(PhysicsTest, ScaleAndCenterShapeTheBody) {
    auto& o = w.object("block");
    o.set_position({0, 1, 0});
    o.set_local_scale({2, 3, 2});
    auto& c = w.add<BoxCollider>(o);
    c.size = {1, 1, 1};
    c.center = {0, 0.5f, 0};  // scaled: 1.5 up, top at 1 + 1.5 + 1.5
    w.build(o);
    auto hit = physics().raycast({0.5f, 10, 0}, {0.5f, -10, 0});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 4.0f, 1e-3f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit->distance, 6.0f, 1e-3f);
    EXPECT_EQ(hit->object, &o);
    // Missing past the side (1 m half width after scale).
    EXPECT_FALSE(physics().raycast({1.2f, 10, 0}, {1.2f, -10, 0}));
    // Scale changed at run time reshapes it.
    o.set_local_scale({2, 1, 2});
    w.step();
    hit = physics().raycast({0.5f, 10, 0}, {0.5f, -10, 0});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 2.0f, 1e-3f);
}

TEST_F(PhysicsTest, QueriesSkipIgnoredTriggersAndFilteredBodies) {
    ground();
    auto& gate = box("gate", {0, 2, 0}, {2, 2, 2}, true);
    w.build(gate);
    auto& player = w.object("player");
    player.set_position({0, 5, 0});
    w.add<CapsuleCollider>(player);
    auto& part = w.object("part", &player);
    part.set_local_position({0, -0.5f, 0});
    w.add<SphereCollider>(part);
    w.build(player);
    auto& m = physics();
    auto hit = m.raycast({0, 10, 0}, {0, -10, 0}, &player);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "ground");
    QueryFilter with_triggers{&player, true};
    hit = m.raycast({0, 10, 0}, {0, -10, 0}, with_triggers);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "gate");
    EXPECT_TRUE(hit->trigger);
    hit = m.raycast({0, 10, 0}, {0, -10, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "player");

    auto sweep = m.sphere_cast({3, 5, 0}, {3, -5, 0}, 0.5f);
    ASSERT_TRUE(sweep);
    EXPECT_EQ(sweep->object->name(), "ground");
    EXPECT_NEAR(sweep->distance, 4.5f, 0.05f);  // centre stops 0.5 above the top at 0
    auto cap = m.capsule_cast({3, 5, 0}, {3, -5, 0}, 0.5f, 2.0f);
    ASSERT_TRUE(cap);
    EXPECT_NEAR(cap->distance, 4.0f, 0.05f);

    auto pen = m.capsule_overlaps({5, 0.8f, 0}, 0.5f, 2.0f);  // bottom 0.2 below the ground's top
    ASSERT_EQ(pen.size(), 1u);
    EXPECT_EQ(pen[0].object->name(), "ground");
    EXPECT_NEAR(pen[0].normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(pen[0].depth, 0.2f, 0.02f);

    auto near = m.overlap_sphere({0, 4.6f, 0}, 0.3f, QueryFilter{nullptr, false});
    EXPECT_EQ(near, (std::vector<SceneObject*>{&player, &part}));
}

// The point-only ray must give raycast's point to the bit, hit or miss, in a
// scene where the nearest hit is tied between bodies (two tops at one height),
// where a turned box's corners stand outside its bounds, on a body of several
// colliders, on triggers and dynamic bodies left out or let in by the filter,
// and after bodies move, come and go.
TEST_F(PhysicsTest, RaycastPointIsRaycastsPointToTheBit) {
    ground();
    auto& step = box("step", {3, -0.25f, 0}, {2, 0.5f, 2});  // its top meets the ground's at y 0
    auto& turned = box("turned", {-3, 0.5f, 2}, {1.5f, 1, 1.5f});
    turned.set_local_euler({30, 45, 10});
    auto& gate = box("gate", {0, 1, -3}, {2, 2, 1}, true);
    auto& pair = w.object("pair");
    pair.set_position({0, 1, 3});
    w.add<BoxCollider>(pair).size = {1, 0.5f, 1};
    auto& top = w.add<SphereCollider>(pair);
    top.radius = 0.4f;
    top.center = {0.3f, 0.5f, 0};
    auto& mover = box("mover", {-1, 0.5f, -1}, {1, 1, 1});
    auto& ball_o = ball("ball", {1.5f, 0.5f, -1.5f}, 0.5f, false);
    for (SceneObject* o : {&step, &turned, &gate, &pair, &mover, &ball_o}) w.build(*o);

    auto& m = physics();
    const QueryFilter filters[] = {{}, {&pair}, {nullptr, true}, {nullptr, false, false}};
    auto check_all = [&](const char* when) {
        int hits = 0;
        for (const QueryFilter& f : filters) {
            // Straight down on a grid across every body, and slanted rays.
            for (float x = -4.5f; x <= 4.5f; x += 0.25f) {
                for (float z = -4; z <= 4; z += 0.5f) {
                    for (const Vec3 lean : {Vec3{0, 0, 0}, Vec3{0.7f, 0, -0.3f}}) {
                        const Vec3 from{x, 3, z}, to = Vec3{x, -2, z} + lean;
                        const auto full = m.raycast(from, to, f);
                        const auto point = m.raycast_point(from, to, f);
                        ASSERT_EQ(full.has_value(), point.has_value()) << when << " " << x << "," << z;
                        if (!full) continue;
                        ++hits;
                        ASSERT_EQ(std::memcmp(&full->point, &*point, sizeof(Vec3)), 0)
                            << when << " " << x << "," << z << ": " << full->point.y << " vs " << point->y;
                    }
                }
            }
        }
        EXPECT_GT(hits, 1000) << when;
    };
    check_all("built");
    EXPECT_EQ(m.raycast({3, 1, 0}, {3, -1, 0}, QueryFilter{})->point.y,
              m.raycast_point({3, 1, 0}, {3, -1, 0})->y);  // on the tie

    w.step(3);
    check_all("stepped");
    mover.set_position({0.5f, 0.8f, 0.5f});  // moved between steps: the bodies still stand where the last step left them
    turned.set_local_euler({0, 20, 40});
    check_all("moved, not stepped");
    w.step(2);
    check_all("moved and stepped");
    auto& late = box("late", {2, 1, 2}, {1, 2, 1});
    w.build(late);
    mover.get<BoxCollider>()->set_enabled(false);
    check_all("a body in, a body out");
    // Zero length and far beyond the short-ray case agree as well.
    EXPECT_EQ(m.raycast({0, 1, 0}, {0, 1, 0}).has_value(), m.raycast_point({0, 1, 0}, {0, 1, 0}).has_value());
    EXPECT_EQ(m.raycast({0, 500, 0}, {0, -500, 0})->point.y, m.raycast_point({0, 500, 0}, {0, -500, 0})->y);
}

TEST_F(PhysicsTest, MeshCollidersMakeGroundsHullsAndReportBadData) {
    // A quad of two triangles as a kinematic ground.
    auto& floor = w.object("floor");
    auto& mesh = w.add<MeshCollider>(floor);
    mesh.vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    mesh.indices = {0, 2, 1, 0, 3, 2};
    w.build(floor);
    // A dynamic body with given triangles uses their hull: a tetrahedron.
    auto& rock = w.object("rock");
    rock.set_position({0, 2, 0});
    auto& rm = w.add<MeshCollider>(rock);
    rm.vertices = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f}, {0, 0.8f, 0}};
    rm.indices = {0, 1, 2, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    w.add<RigidBody>(rock);
    w.build(rock);
    // A built-in capsule shape on a dynamic body.
    auto& pill = w.object("pill");
    pill.set_position({2, 3, 0});
    auto& pm = w.add<MeshCollider>(pill);
    pm.shape = "capsule";
    pm.size = {1, 2, 1};
    w.add<RigidBody>(pill).freeze_rotation = true;
    w.build(pill);
    // Bad data is logged with the object's path and the collider is left out.
    auto& bad = w.object("bad");
    auto& bm = w.add<MeshCollider>(bad);
    bm.vertices = {{0, 0, 0}, {1, 0, 0}};
    bm.indices = {0, 1, 7};
    w.build(bad);
    w.step(120);
    EXPECT_NEAR(rock.position().y, 0.0f, 0.06f);
    EXPECT_NEAR(pill.position().y, 1.0f, 0.06f);
    const auto lines = w.log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("bad"), std::string::npos);
    EXPECT_NE(lines.back().find("index 7"), std::string::npos);
}

TEST_F(PhysicsTest, OnlyLiveObjectsWithEnabledCollidersAreInTheWorld) {
    auto& m = physics();
    auto& a = box("a", {0, 0, 0}, {1, 1, 1});
    auto& hidden = box("hidden", {3, 0, 0}, {1, 1, 1});
    hidden.set_active(false);
    w.build(a);
    w.build(hidden);
    w.step();
    EXPECT_EQ(m.body_count(), 1);
    hidden.set_active(true);
    w.step();
    EXPECT_EQ(m.body_count(), 2);
    a.get<BoxCollider>()->set_enabled(false);
    w.step();
    EXPECT_EQ(m.body_count(), 1);
    w.scene->destroy(hidden);
    w.step();
    EXPECT_EQ(m.body_count(), 0);
}

// A body thrown over a wall: one with its collider switched off in flight,
// one without any collider. Both fly on as in empty space (gravity, their
// velocity) straight through the wall, touching nothing and never stopping.
TEST_F(PhysicsTest, ABodyWithEveryColliderOffFliesOnThroughEverythingLikeOneWithoutColliders) {
    ground();
    auto& wall = box("wall", {0, 1, 4}, {10, 6, 0.5f});
    w.build(wall);
    auto& off = ball("off", {-2, 1.5f, 0});
    auto& bare = w.object("bare");
    bare.set_position({2, 1.5f, 0});
    auto& bare_rb = w.add<RigidBody>(bare);
    bare_rb.linear_damping = 0;
    w.build(off);
    w.build(bare);
    const Vec3 throw_v{0, 3, 6};
    off.get<RigidBody>()->set_velocity(throw_v);
    bare_rb.set_velocity(throw_v);
    w.step();
    take();
    off.get<SphereCollider>()->set_enabled(false);
    const float g = physics().gravity().y;
    const float dt = w.scene->clock().fixed_step;
    Vec3 v_off = off.get<RigidBody>()->velocity();
    for (int i = 0; i < 120; ++i) w.step();  // two seconds: through the wall, below the ground
    for (SceneObject* o : {&off, &bare}) {
        SCOPED_TRACE(o->name());
        const Vec3 v = o->get<RigidBody>()->velocity();
        EXPECT_NEAR(v.z, 6.0f, 0.05f);             // never slowed by the wall
        EXPECT_LT(v.y, throw_v.y + 120 * g * dt + 0.5f);  // and still falling
        EXPECT_GT(o->position().z, 4.5f + 6.0f);   // far beyond the wall
        EXPECT_LT(o->position().y, -5.0f);         // fallen through the ground
    }
    EXPECT_NEAR(off.get<RigidBody>()->velocity().y, v_off.y + 120 * g * dt, 0.05f);
    EXPECT_TRUE(take().empty());
    // Switched on again it is a body in the world once more, with the velocity it has.
    const Vec3 v_now = off.get<RigidBody>()->velocity();
    off.get<SphereCollider>()->set_enabled(true);
    w.step();
    EXPECT_NEAR(off.get<RigidBody>()->velocity().z, v_now.z, 0.05f);
    EXPECT_LT(off.get<RigidBody>()->velocity().y, v_now.y);
}

// --- Constraints ----------------------------------------------------------

TEST_F(PhysicsTest, ConstraintsHoldBodiesToTheirPivot) {
    auto make = [&](const char* name, const Vec3& pos, bool kinematic) -> RigidBody& {
        auto& o = w.object(name);
        o.set_position(pos);
        w.add<BoxCollider>(o).size = {0.3f, 0.3f, 0.3f};
        auto& rb = w.add<RigidBody>(o);
        rb.is_kinematic = kinematic;
        w.build(o);
        return rb;
    };
    auto& anchor1 = make("anchor1", {0, 5, 0}, true);
    auto& bob1 = make("bob1", {1, 5, 0}, false);
    auto& anchor2 = make("anchor2", {5, 5, 0}, true);
    auto& bob2 = make("bob2", {6, 5, 0}, false);
    auto& m = physics();
    const ConstraintId hinge = m.add_hinge(anchor1, bob1, {0, 5, 0}, {0, 0, 1}, -170, 170);
    const ConstraintId cone = m.add_cone_twist(anchor2, bob2, {5, 5, 0}, {1, 0, 0}, 80, 80, 30);
    EXPECT_NE(hinge, 0u);
    EXPECT_NE(cone, 0u);
    EXPECT_EQ(m.add_hinge(bob1, bob1, {0, 0, 0}, {0, 0, 1}, 0, 0), 0u);
    w.step(35);
    // Swinging down, each bob stays about 1 m from its pivot.
    EXPECT_NEAR(distance(bob1.object().position(), {0, 5, 0}), 1.0f, 0.05f);
    EXPECT_NEAR(distance(bob2.object().position(), {5, 5, 0}), 1.0f, 0.05f);
    EXPECT_LT(bob1.object().position().y, 4.3f);
    EXPECT_NEAR(bob1.object().position().z, 0.0f, 0.01f);  // a hinge keeps it in its plane
    m.remove_constraint(hinge);
    EXPECT_FALSE(m.has_constraint(hinge));
    EXPECT_TRUE(m.has_constraint(cone));
    w.step(60);
    EXPECT_LT(bob1.object().position().y, 0.0f);  // free fall
    w.scene->destroy(bob2.object());
    w.step();
    EXPECT_FALSE(m.has_constraint(cone));
}

// --- Determinism ----------------------------------------------------------

std::vector<float> run_pile() {
    TestWorld w;
    w.add_class<Swinger>("Swinger");
    auto& g = w.object("ground");
    g.set_position({0, -0.5f, 0});
    w.add<BoxCollider>(g).size = {30, 1, 30};
    w.build(g);
    auto& pivot = w.object("pivot");
    pivot.set_position({0, 4, 0});
    w.add<Swinger>(pivot);
    auto& arm = w.object("arm", &pivot);
    arm.set_local_position({0, -2, 0});
    w.add<BoxCollider>(arm).size = {0.5f, 4, 0.5f};
    w.build(pivot);
    for (int i = 0; i < 30; ++i) {
        std::string name = "c";
        name += std::to_string(i);
        auto& c = w.object(name);
        c.set_position({(i % 5) * 0.7f - 1.4f, 1 + i * 0.6f, (i % 3) * 0.5f - 0.5f});
        c.set_local_euler({0, i * 17.0f, 0});
        auto& cap = w.add<CapsuleCollider>(c);
        cap.axis = 2;
        w.add<RigidBody>(c);
        w.build(c);
    }
    w.step(300);
    std::vector<float> out;
    for (auto& o : w.scene->objects()) {
        const Vec3 p = o->position();
        const Quat q = o->rotation();
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
}

TEST(PhysicsDeterminism, TwoIdenticalRunsGiveIdenticalTransforms) {
    const auto a = run_pile();
    const auto b = run_pile();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    // The pile did move (the test is not comparing two still scenes).
    EXPECT_NE(a[7 * 3 + 1], 1.0f);
}

}  // namespace
