#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/core/camera.h"
#include "platform/physics/collider.h"
#include "platform/character/follow_camera.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

// Moves its object along +Z at `speed` in its frame tick (a running character).
class Runner : public Component {
public:
    float speed = 0;
    float turn = 0;  // deg/s
    void on_frame(float dt) override {
        object().rotate_local({0, turn * dt, 0});
        object().set_position(object().position() + object().forward() * speed * dt);
    }
};

struct CameraScene {
    TestWorld w;
    SceneObject* target = nullptr;
    SceneObject* cam = nullptr;
    FollowCamera* follow = nullptr;
    Runner* runner = nullptr;

    CameraScene() {
        w.add_class<Runner>("Runner");
        SceneObject& floor = w.object("Floor");
        floor.set_position({0, -0.5f, 0});
        w.add<BoxCollider>(floor).size = {200, 1, 200};
        w.build(floor);
        target = &w.object("Hero");
        runner = &w.add<Runner>(*target);
        w.add<CapsuleCollider>(*target).center = {0, 1, 0};  // its own body never blocks the view
        w.build(*target);
        cam = &w.object("PlayerCamera");
        cam->set_position({0, 5, -20});  // looking along +Z as placed
        w.add<Camera>(*cam);
        follow = &w.add<FollowCamera>(*cam);
        follow->target = target->ref();
        w.build(*cam);
    }
    Vec3 look_point() const { return target->position() + Vec3{0, follow->look_height, 0}; }
    // The angle between the camera's view and the look point (degrees).
    float off_view() const {
        const Vec3 to = normalized(look_point() - cam->position());
        return std::acos(std::clamp(dot(to, cam->forward()), -1.0f, 1.0f)) * 180.0f / 3.14159265f;
    }
    float reach() const { return distance(cam->position(), look_point()); }
    float wanted() const {
        const float up = follow->height - follow->look_height;
        return std::sqrt(follow->distance * follow->distance + up * up);
    }
};

TEST(FollowCamera, SnapsBehindAndKeepsTheRunningTargetInView) {
    CameraScene s;
    s.w.step();
    EXPECT_NEAR(s.reach(), s.wanted(), 1e-3f);
    EXPECT_LT(s.off_view(), 0.5f);
    EXPECT_NEAR(s.cam->position().z, s.target->position().z - s.follow->distance, 1e-3f);
    EXPECT_NEAR(s.cam->position().y, s.follow->height, 1e-3f);
    s.runner->speed = 6;
    for (int i = 0; i < 180; ++i) {
        s.w.step();
        ASSERT_LT(s.off_view(), 0.5f) << "frame " << i;
        ASSERT_NEAR(s.reach(), s.wanted(), 0.01f) << "frame " << i;
    }
    EXPECT_GT(s.target->position().z, 17.0f);
}

TEST(FollowCamera, TurnsAfterTheTargetOnlyWhenAskedTo) {
    CameraScene s;
    s.w.step();
    s.runner->turn = 90;
    s.runner->speed = 3;
    s.w.step_seconds(1);  // the target now faces +X
    EXPECT_NEAR(s.follow->yaw(), 0.0f, 1e-3f);
    s.follow->follow_yaw = true;
    s.follow->yaw_speed = 45;
    s.runner->turn = 0;
    s.w.step_seconds(1);
    EXPECT_NEAR(s.follow->yaw(), 45.0f, 1.0f);  // turning at its own pace
    s.w.step_seconds(2);
    EXPECT_NEAR(s.follow->yaw(), 90.0f, 0.5f);
    const Vec3 behind = s.target->position() - s.target->forward() * s.follow->distance;
    EXPECT_NEAR(s.cam->position().x, behind.x, 0.05f);
    EXPECT_NEAR(s.cam->position().z, behind.z, 0.05f);
    EXPECT_LT(s.off_view(), 0.5f);
}

TEST(FollowCamera, ComesInFrontOfAWallAndEasesOutAgain) {
    CameraScene s;
    s.w.step();
    // A wall behind the target, between it and the camera's place.
    SceneObject& wall = s.w.object("Wall");
    wall.set_position({0, 2, -3});
    s.w.add<BoxCollider>(wall).size = {10, 6, 0.4f};
    s.w.build(wall);
    s.w.step();
    PhysicsWorld& physics = *PhysicsWorld::of(*s.w.scene);
    EXPECT_LT(s.reach(), s.wanted() - 1.0f);
    EXPECT_GT(s.cam->position().z, -3 + 0.2f);  // on the target's side of the wall
    EXPECT_LT(s.off_view(), 0.5f);
    // Nothing solid between the camera and what it looks at.
    QueryFilter f;
    f.ignore = s.target;
    EXPECT_FALSE(physics.raycast(s.cam->position(), s.look_point(), f).has_value());
    // The wall goes: the camera eases back out over a few frames.
    s.w.scene->destroy(wall);
    s.w.step();
    s.w.step();
    const float first = s.reach();
    EXPECT_LT(first, s.wanted() - 0.2f);
    s.w.step_seconds(1.5f);
    EXPECT_NEAR(s.reach(), s.wanted(), 0.01f);
}

// A wall behind the target stops the camera when it is still; once it has
// moved (a kinematic body: a turning obstacle, another runner) it stops the
// camera only with moving_bodies_block.
TEST(FollowCamera, MovingBodiesStopItOnlyWhenAsked) {
    struct Case {
        bool wall_moved, moving_bodies_block, comes_in;
    };
    for (const Case c : {Case{false, false, true}, Case{false, true, true}, Case{true, true, true},
                         Case{true, false, false}}) {
        SCOPED_TRACE(std::string(c.wall_moved ? "moved" : "still") + " wall, moving bodies " +
                     (c.moving_bodies_block ? "block" : "do not block"));
        CameraScene s;
        s.follow->moving_bodies_block = c.moving_bodies_block;
        SceneObject& wall = s.w.object("Wall");
        wall.set_position({0, 2, c.wall_moved ? -2.5f : -3.0f});
        s.w.add<BoxCollider>(wall).size = {10, 6, 0.4f};
        s.w.build(wall);
        s.w.step();
        if (c.wall_moved) {
            wall.set_position({0, 2, -3});
        }
        s.w.step_seconds(1);
        if (c.comes_in) {
            EXPECT_LT(s.reach(), s.wanted() - 1.0f);
        } else {
            EXPECT_NEAR(s.reach(), s.wanted(), 0.02f);  // eased back out after the wall's move
        }
    }
}

// With a look-ahead the camera keeps its place behind the target and turns
// to the point that far ahead of the look point: the target sits below the
// middle of the view.
TEST(FollowCamera, LooksAheadOfTheTargetWhenAskedTo) {
    CameraScene s;
    s.follow->look_ahead = 4;
    s.w.step();
    EXPECT_NEAR(s.reach(), s.wanted(), 1e-3f);
    const Vec3 aim = s.look_point() + Vec3{0, 0, 4};
    const Vec3 to = normalized(aim - s.cam->position());
    EXPECT_GT(dot(to, s.cam->forward()), 0.9999f);
    EXPECT_GT(s.off_view(), 5.0f);
    EXPECT_LT(dot(s.look_point() - s.cam->position(), s.cam->up()), 0.0f);  // below the middle
}

TEST(FollowCamera, CirclingAmongPostsItNeverEndsUpInsideOneOrBehindOne) {
    CameraScene s;
    // The target runs a circle of about 5.1 m round (5.1, 0, 0); a camera 6 m
    // behind it sweeps a ring of about 7.9 m, where the posts stand.
    s.runner->speed = 4;
    s.runner->turn = 45;
    s.follow->follow_yaw = true;
    s.follow->yaw_speed = 360;
    const Vec3 centre{4 / (45 * 3.14159265f / 180), 0, 0};
    for (int i = 0; i < 12; ++i) {
        const float a = i * 30.0f * 3.14159265f / 180;
        SceneObject& post = s.w.object("Post_" + std::to_string(i));
        post.set_position(centre + Vec3{7.9f * std::cos(a), 4, 7.9f * std::sin(a)});
        s.w.add<BoxCollider>(post).size = {0.6f, 8, 0.6f};
        s.w.build(post);
    }
    PhysicsWorld& physics = *PhysicsWorld::of(*s.w.scene);
    QueryFilter f;
    f.ignore = s.target;
    int blocked = 0;
    for (int i = 0; i < 60 * 10; ++i) {
        s.w.step();
        const auto inside = physics.overlap_sphere(s.cam->position(), 0.05f, f);
        ASSERT_TRUE(inside.empty()) << "frame " << i << " inside " << inside.front()->name();
        ASSERT_FALSE(physics.raycast(s.cam->position(), s.look_point(), f).has_value()) << "frame " << i;
        ASSERT_GE(s.reach(), s.follow->min_distance - 1e-3f);
        ASSERT_LT(s.off_view(), 0.5f) << "frame " << i;
        if (s.reach() < s.wanted() - 0.3f) ++blocked;
    }
    EXPECT_GT(blocked, 30);  // the posts did get in the way, more than once
}

TEST(FollowCamera, WithoutATargetOrWhileHiddenItStaysPut) {
    CameraScene s;
    s.w.step();
    const Vec3 placed = s.cam->position();
    s.cam->set_active(false);
    s.runner->speed = 5;
    s.w.step(30);
    EXPECT_EQ(s.cam->position(), placed);
    s.cam->set_active(true);
    s.follow->target = ObjectRef{};
    s.w.step(30);
    EXPECT_EQ(s.cam->position(), placed);
    // Pointed at the target again, it snaps straight into place.
    s.follow->target = s.target->ref();
    s.cam->set_active(false);
    s.cam->set_active(true);
    s.w.step();
    EXPECT_NEAR(s.reach(), s.wanted(), 1e-3f);
}

TEST(FollowCamera, FollowsTheFirstLiveStandInWhileTheTargetIsHidden) {
    // A character swapped for its ragdoll: the camera goes with whichever is shown.
    CameraScene s;
    SceneObject& doll = s.w.object("Doll");
    doll.set_position({4, 0, 10});
    doll.set_active(false);
    s.w.build(doll);
    s.follow->targets = {doll.ref()};
    s.w.step();
    EXPECT_EQ(s.follow->followed(), s.target);
    s.target->set_active(false);
    s.w.step();
    EXPECT_EQ(s.follow->followed(), s.target);  // none live: it stays on the target
    doll.set_active(true);
    s.w.step();
    EXPECT_EQ(s.follow->followed(), &doll);
    const Vec3 look = doll.position() + Vec3{0, s.follow->look_height, 0};
    const Vec3 to = normalized(look - s.cam->position());
    EXPECT_GT(dot(to, s.cam->forward()), 0.9999f);
    s.target->set_active(true);
    s.w.step();
    EXPECT_EQ(s.follow->followed(), s.target);
}

}  // namespace
