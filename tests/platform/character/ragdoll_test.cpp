/*
 * Checks a ragdoll in its two states, driven by an animator or limp, and the poses the animator
 * hands it. Enabling or disabling the Animator is the switch between them: while it is on, the
 * bodies are kinematic and track the pose; once off, they fall under physics and the object
 * follows the pelvis. RagdollScene builds the shared setup, and tests compare where parts are
 * (`at`) with where the pose puts them (`posed`). Further tests cover hiding, destroying and
 * copying a ragdoll, the animator on its own, and whether two equal runs match bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "platform/character/animator.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/character/ragdoll.h"
#include "platform/physics/rigid_body.h"
#include "platform/character/third_person_character.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

// The parts the loops below go through. A part added to Ragdoll must be listed here too, or those
// loops skip it silently.
constexpr Ragdoll::Part kAllParts[] = {
    Ragdoll::Pelvis,       Ragdoll::Torso,         Ragdoll::Head,          Ragdoll::UpperArmLeft,
    Ragdoll::LowerArmLeft, Ragdoll::UpperArmRight, Ragdoll::LowerArmRight, Ragdoll::UpperLegLeft,
    Ragdoll::LowerLegLeft, Ragdoll::UpperLegRight, Ragdoll::LowerLegRight,
};

// A floor (top at y = 0) and a character's ragdoll standing on it, under a
// "Characters" parent placed like the game's.
struct RagdollScene {
    // Holds the scene and everything in it; the pointers below refer to objects and components
    // created through it.
    TestWorld w;
    SceneObject* holder_parent = nullptr;
    SceneObject* doll = nullptr;
    Ragdoll* ragdoll = nullptr;
    Animator* animator = nullptr;

    // Pass false to have the doll hidden from the moment it is built, as for a ragdoll waiting to
    // be swapped in.
    explicit RagdollScene(bool active = true) {
        SceneObject& floor = w.object("Floor");
        floor.set_position({0, -0.5f, 0});
        w.add<BoxCollider>(floor).size = {40, 1, 40};
        w.build(floor);
        holder_parent = &w.object("Characters");
        // Off the origin so that local and world positions differ; code that mixes them up shows
        // an error of 2 m in x.
        holder_parent->set_position({2, 0, 1});
        doll = &w.object("Runner_Ragdoll", holder_parent);
        doll->set_local_position({0, 0.1f, 0});
        doll->set_active(active);
        animator = &w.add<Animator>(*doll);
        ragdoll = &w.add<Ragdoll>(*doll);
        // Building the parent builds the doll below it, after its components and active state are
        // set.
        w.build(*holder_parent);
    }
    Vec3 at(Ragdoll::Part p) const { return ragdoll->part(p)->position(); }
    // Where a part belongs in the animator's current pose at the object's transform.
    Vec3 posed(Ragdoll::Part p) const {
        // The placement is relative to the object and scaled by the ragdoll's height, so it is
        // turned and shifted into the world here. Scale on the object is not taken into account.
        const Ragdoll::Placement pl = Ragdoll::place(p, animator->limbs(), ragdoll->height);
        return doll->position() + doll->rotation() * pl.position;
    }
    // The highest linear speed of the parts, so one twitching limb is enough to count as not at
    // rest.
    float fastest() const {
        float v = 0;
        for (Ragdoll::Part p : kAllParts) v = std::max(v, length(ragdoll->body(p)->velocity()));
        return v;
    }
};

TEST(Ragdoll, AnimatedItHoldsThePoseWhereverItsObjectGoes) {
    RagdollScene s;
    s.w.step_seconds(1);
    for (Ragdoll::Part p : kAllParts) {
        // Stops the test on a missing body before the next line dereferences it.
        ASSERT_NE(s.ragdoll->body(p), nullptr);
        EXPECT_TRUE(s.ragdoll->body(p)->kinematic()) << Ragdoll::part_name(p);
        EXPECT_LT(distance(s.at(p), s.posed(p)), 0.01f) << Ragdoll::part_name(p);
    }
    EXPECT_FALSE(s.ragdoll->limp());
    // The object is 0.1 m up and the pelvis sits at half of the 1.8 m height: about 1.0 m.
    EXPECT_NEAR(s.at(Ragdoll::Pelvis).y, 0.1f + 0.5f * 1.8f, 0.02f);  // nothing fell
    // Placed and turned elsewhere, the bodies come along.
    s.doll->set_local_position({-3, 0.1f, 4});
    // This turn takes the object's left, -X, to +Z, which the arm check below relies on.
    s.doll->set_local_euler({0, 90, 0});
    s.w.step(2);
    for (Ragdoll::Part p : kAllParts) EXPECT_LT(distance(s.at(p), s.posed(p)), 0.01f) << Ragdoll::part_name(p);
    // The head sits above the pelvis; the left arm is on the object's left (-X turned to +Z).
    EXPECT_GT(s.at(Ragdoll::Head).y, s.at(Ragdoll::Pelvis).y + 0.4f);
    EXPECT_GT(s.at(Ragdoll::UpperArmLeft).z, s.at(Ragdoll::UpperArmRight).z);
}

TEST(Ragdoll, LimpItFallsAndComesToRestOnTheGroundWithinThreeSeconds) {
    RagdollScene s;
    // Lets the animator pose the bodies for a few steps before they are let go.
    s.w.step(3);
    // The change to limp shows at once, without a step in between.
    s.animator->set_enabled(false);
    EXPECT_TRUE(s.ragdoll->limp());
    for (Ragdoll::Part p : kAllParts) EXPECT_FALSE(s.ragdoll->body(p)->kinematic()) << Ragdoll::part_name(p);
    s.w.step_seconds(3);
    EXPECT_LT(s.fastest(), 0.1f);
    // The small negative margin allows for slight contact overlap while still catching a part that
    // fell through the floor.
    for (Ragdoll::Part p : kAllParts) EXPECT_GT(s.at(p).y, -0.02f) << Ragdoll::part_name(p);
    const Vec3 pelvis = s.at(Ragdoll::Pelvis);
    // Standing, it was at about 1.0 m.
    EXPECT_LT(pelvis.y, 0.35f);  // lying down
    // The object stands on the ground straight below the pelvis.
    const Vec3 o = s.doll->position();
    EXPECT_NEAR(o.x, pelvis.x, 1e-4f);
    EXPECT_NEAR(o.z, pelvis.z, 1e-4f);
    EXPECT_NEAR(o.y, 0.0f, 0.01f);
}

TEST(Ragdoll, JointsKeepTheLimbsTogetherWhileLimp) {
    RagdollScene s;
    s.w.step(3);
    // Each joint as a point of the child part (the top of a limb, the bottom
    // of the torso and head), and the same point in the parent's frame.
    constexpr float h = 1.8f;
    // `in_child` is given as a fraction of body height, such as -0.13 * 1.8 = -0.234 m for the
    // lower end of the torso, so `h` must match the ragdoll's height. `in_parent` starts empty and
    // is measured from the pose below.
    struct Joint {
        Ragdoll::Part parent, child;
        Vec3 in_child, in_parent;
    } joints[] = {
        {Ragdoll::Pelvis, Ragdoll::Torso, {0, -0.13f * h, 0}, {}},
        {Ragdoll::Torso, Ragdoll::Head, {0, -0.095f * h, 0}, {}},
        {Ragdoll::Torso, Ragdoll::UpperArmLeft, {0, 0.085f * h, 0}, {}},
        {Ragdoll::UpperArmLeft, Ragdoll::LowerArmLeft, {0, 0.08f * h, 0}, {}},
        {Ragdoll::Torso, Ragdoll::UpperArmRight, {0, 0.085f * h, 0}, {}},
        {Ragdoll::UpperArmRight, Ragdoll::LowerArmRight, {0, 0.08f * h, 0}, {}},
        {Ragdoll::Pelvis, Ragdoll::UpperLegLeft, {0, 0.12f * h, 0}, {}},
        {Ragdoll::UpperLegLeft, Ragdoll::LowerLegLeft, {0, 0.115f * h, 0}, {}},
        {Ragdoll::Pelvis, Ragdoll::UpperLegRight, {0, 0.12f * h, 0}, {}},
        {Ragdoll::UpperLegRight, Ragdoll::LowerLegRight, {0, 0.115f * h, 0}, {}},
    };
    // Takes a point in a part's own frame to the world by rotation and position.
    auto world_point = [&](Ragdoll::Part p, const Vec3& local) {
        const SceneObject& o = *s.ragdoll->part(p);
        return o.position() + o.rotation() * local;
    };
    s.animator->set_enabled(true);  // the rest pose: arms and legs straight
    s.w.step(2);
    // Done once, while the pose still holds the limbs together. Both points of a joint coincide
    // now, so any later distance between them is how far the joint has pulled apart.
    for (Joint& j : joints) {
        const SceneObject& parent = *s.ragdoll->part(j.parent);
        j.in_parent = parent.inverse_transform_point(world_point(j.child, j.in_child));
    }
    s.animator->set_enabled(false);
    float worst = 0;
    // Checked after each of 180 steps (3 s), since a joint may stretch on impact and close again
    // before the end.
    for (int f = 0; f < 180; ++f) {
        s.w.step();
        for (const Joint& j : joints) {
            const float gap = distance(world_point(j.child, j.in_child), world_point(j.parent, j.in_parent));
            worst = std::max(worst, gap);
            // Stops at the first gap of 5 cm and names the joint and the frame.
            ASSERT_LT(gap, 0.05f) << Ragdoll::part_name(j.parent) << "-" << Ragdoll::part_name(j.child) << " frame "
                                  << f;
        }
    }
    EXPECT_LT(worst, 0.05f);
}

TEST(Ragdoll, GoingLimpKeepsTheMotionItHad) {
    RagdollScene s;
    s.w.step(2);
    for (int f = 0; f < 30; ++f) {  // carried forward at 3 m/s
        Vec3 p = s.doll->local_position();
        // 0.05 m per step at 60 steps per second is 3 m/s. The object is placed, not pushed, so
        // the speed the bodies keep has to come from this movement.
        p.z += 3.0f / 60.0f;
        s.doll->set_local_position(p);
        s.w.step();
    }
    const float z0 = s.at(Ragdoll::Pelvis).z;
    s.animator->set_enabled(false);
    s.w.step(6);  // 0.1 s
    // At 3 m/s, 0.1 s covers 0.3 m; a ragdoll that started from rest would hardly move forward.
    EXPECT_GT(s.at(Ragdoll::Pelvis).z - z0, 0.2f);
}

TEST(Ragdoll, SwitchedOnAgainItSnapsBackIntoThePoseWhereItLies) {
    RagdollScene s;
    s.animator->set_enabled(false);
    s.w.step_seconds(2);
    // By now the object has followed the pelvis to where the doll lies, and switching on must not
    // move it back.
    const Vec3 lying = s.doll->position();
    s.animator->set_enabled(true);
    // Read before any step: the state changes with the switch, while the bodies reach the pose in
    // the step that follows.
    EXPECT_FALSE(s.ragdoll->limp());
    s.w.step();
    EXPECT_NEAR(distance(s.doll->position(), lying), 0.0f, 1e-3f);
    for (Ragdoll::Part p : kAllParts) {
        EXPECT_TRUE(s.ragdoll->body(p)->kinematic());
        EXPECT_LT(distance(s.at(p), s.posed(p)), 0.01f) << Ragdoll::part_name(p);
    }
}

TEST(Ragdoll, ScenePlacementWhileHiddenIsWhereItAppears) {
    // The fall's swap: the hidden ragdoll is placed, shown in the pose, then goes limp.
    RagdollScene s(false);
    PhysicsWorld& world = *PhysicsWorld::of(*s.w.scene);
    s.w.step();
    // The baseline with the doll hidden; showing it must add exactly its own parts and hiding it
    // must bring the count back.
    const int hidden_bodies = world.body_count();
    // The holder of the bodies exists while the doll is hidden but is not live.
    EXPECT_FALSE(s.ragdoll->holder()->live());
    s.animator->set_enabled(true);
    // Local coordinates: with the parent at x = 2 this is x = 7 in the world.
    s.doll->set_local_position({5, 0.1f, -2});
    s.doll->set_active(true);
    EXPECT_TRUE(s.ragdoll->holder()->live());
    // The body count changes in a physics step, so one has to run before counting.
    s.w.step();
    EXPECT_EQ(world.body_count(), hidden_bodies + Ragdoll::PartCount);
    EXPECT_LT(distance(s.at(Ragdoll::Pelvis), s.posed(Ragdoll::Pelvis)), 0.01f);
    EXPECT_NEAR(s.at(Ragdoll::Pelvis).x, 7.0f, 0.01f);  // under a parent at x = 2
    s.w.step(6);
    s.animator->set_enabled(false);
    s.w.step_seconds(2);
    // Its local position now is where it lies: a character put there stands up on the spot.
    const Vec3 lp = s.doll->local_position();
    // Adding the parent's x of 2 turns the local position into a world one; it must be right below
    // the pelvis.
    EXPECT_NEAR(lp.x + 2, s.at(Ragdoll::Pelvis).x, 1e-3f);
    EXPECT_NEAR(lp.y, 0.0f, 0.01f);
    s.doll->set_active(false);
    EXPECT_FALSE(s.ragdoll->holder()->live());
    s.w.step();
    EXPECT_EQ(world.body_count(), hidden_bodies);
}

TEST(Ragdoll, DestroyingItRemovesItsBodies) {
    RagdollScene s;
    s.w.step(3);  // a physics step has run: the bodies are in the world
    PhysicsWorld& world = *PhysicsWorld::of(*s.w.scene);
    const int with = world.body_count();
    // The 1 is the floor.
    EXPECT_EQ(with, 1 + Ragdoll::PartCount);
    SceneObject* holder = s.ragdoll->holder();
    ASSERT_NE(holder, nullptr);
    // Taken before the destroy, because the raw pointer must not be used afterwards. The reference
    // turns false once the object is gone.
    const ObjectRef holder_ref = holder->ref();
    s.w.scene->destroy(*s.doll);
    s.w.step(3);
    EXPECT_FALSE(holder_ref);
    EXPECT_EQ(world.body_count(), with - Ragdoll::PartCount);
}

TEST(Ragdoll, ACopyHasBodiesOfItsOwn) {
    RagdollScene s;
    s.w.step();
    // The original stands at x = 2 and the copy is put at x = -4, so shared bodies would show up
    // as one of them in the wrong place.
    SceneObject& copy = s.w.scene->instantiate(*s.doll, {-4, 0.1f, 0}, {});
    auto* r = copy.get<Ragdoll>();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->holder(), nullptr);
    EXPECT_NE(r->holder(), s.ragdoll->holder());
    s.w.step();
    EXPECT_NEAR(r->part(Ragdoll::Pelvis)->position().x, -4.0f, 0.01f);
    EXPECT_NEAR(s.at(Ragdoll::Pelvis).x, 2.0f, 0.01f);
}

// --- Animator -------------------------------------------------------------------

float pose_gap(const LimbPose& a, const LimbPose& b) {
    // The gap is the largest single difference, not a sum, so two poses count as different when
    // one joint clearly is. A new LimbPose field has to be added here to be compared.
    const float d[] = {a.left_arm_swing - b.left_arm_swing, a.right_arm_swing - b.right_arm_swing,
                       a.left_arm_raise - b.left_arm_raise, a.right_arm_raise - b.right_arm_raise,
                       a.left_leg_swing - b.left_leg_swing, a.right_leg_swing - b.right_leg_swing,
                       a.left_knee - b.left_knee,           a.right_knee - b.right_knee,
                       a.lean - b.lean};
    float most = 0;
    for (float x : d) most = std::max(most, std::fabs(x));
    return most;
}

TEST(Animator, IdleRunJumpAndFallArePosedDifferently) {
    const Pose poses[] = {Pose::Idle, Pose::Run, Pose::Jump, Pose::Fall};
    // Compared at several moments, as moving poses could come close to each other at some point of
    // their cycle.
    for (float t : {0.0f, 0.17f, 0.5f}) {
        for (Pose a : poses) {
            for (Pose b : poses) {
                if (a == b) continue;
                EXPECT_GT(pose_gap(limb_pose(a, t), limb_pose(b, t)), 20.0f)
                    << static_cast<int>(a) << " vs " << static_cast<int>(b) << " at " << t;
            }
        }
    }
    // The run cycle moves the legs in opposition.
    const LimbPose r = limb_pose(Pose::Run, 0.17f);
    // A negative product means the legs swing to opposite sides; a leg exactly at zero would fail.
    EXPECT_LT(r.left_leg_swing * r.right_leg_swing, 0.0f);
    EXPECT_GT(pose_gap(limb_pose(Pose::Run, 0.0f), limb_pose(Pose::Run, 0.17f)), 20.0f);
}

TEST(Animator, SwitchedOffItKeepsItsLastPoseAndStopsMeasuring) {
    TestWorld w;
    SceneObject& o = w.object("Runner");
    Animator& a = w.add<Animator>(o);
    w.build(o);
    for (int i = 0; i < 30; ++i) {
        // 0.1 m per step is 6 m/s. There is no character here to report ground contact, so the
        // pose comes from the movement alone.
        o.set_position({0, 0, 0.1f * i});  // 6 m/s, no ground reports
        w.step();
    }
    EXPECT_EQ(a.pose, Pose::Run);
    a.set_enabled(false);
    // A copy of the limbs at the moment of switching off, to compare with later.
    const LimbPose held = a.limbs();
    for (int i = 0; i < 30; ++i) {
        // Sinks at 6 m/s, which an animator still measuring would not take for a run.
        o.set_position({0, -0.1f * i, 3});
        w.step();
    }
    EXPECT_EQ(a.pose, Pose::Run);
    // Exactly zero: the limbs must be frozen, not merely close.
    EXPECT_EQ(pose_gap(a.limbs(), held), 0.0f);
    // On again it starts from idle, and a placement far away is not motion.
    a.set_enabled(true);
    // A jump of nearly 70 m in one step would be an enormous speed if it were measured from the
    // old place.
    o.set_position({50, 0, 50});
    w.step(3);
    EXPECT_EQ(a.pose, Pose::Idle);
}

// Two runs with the same input give the same character, ragdoll and bodies, to the bit.
TEST(RagdollDeterminism, SameInputSameFall) {
    // Builds a fresh scene each time, so nothing carries over from the first run. It covers a
    // walk, a jump and the fall of the ragdoll, with the input changed at fixed step counts.
    auto run = [] {
        RagdollScene s;
        SceneObject& hero = s.w.object("Hero");
        hero.set_position({-3, 0, -3});
        s.w.add<ThirdPersonCharacter>(hero);
        s.w.build(hero);
        s.w.input.move_x = 0.4f;
        s.w.input.move_y = 1;
        s.w.step(40);
        s.w.input.jump = true;
        s.w.step(20);
        s.animator->set_enabled(false);
        s.w.step(150);
        std::vector<float> out;
        // Three floats for each of the 11 parts and five more below make 38 values per run.
        for (Ragdoll::Part p : kAllParts) {
            const Vec3 v = s.at(p);
            out.insert(out.end(), {v.x, v.y, v.z});
        }
        const Vec3 h = hero.position();
        out.insert(out.end(), {h.x, h.y, h.z, s.doll->position().x, s.doll->position().z});
        return out;
    };
    const std::vector<float> a = run(), b = run();
    // The comparison below reads a.size() floats from both, so the sizes have to match first.
    ASSERT_EQ(a.size(), b.size());
    // Compares bytes, not values: even 0.0 against -0.0, which == calls equal, would count as a
    // difference.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

}  // namespace
