/*
 * Walks, jumps and drops a player character through small scenes and checks where it ends up,
 * using simulated frames rather than direct calls into its movement code. Most tests build a
 * CharacterCourse, add obstacles, put input into the world and step it, then read position,
 * grounded state, velocity or pose. Input persists between steps, so a test has to release a
 * direction itself. One test instead loads a JSON scene into a full engine and works it through
 * text commands; the last feeds bad field values and reads the log.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/character/animator.h"
#include "platform/core/camera.h"
#include "platform/physics/collider.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/character/follow_camera.h"
#include "platform/character/ragdoll.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/character/third_person_character.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

// A 60 x 60 m floor (top at y = 0), a camera behind the start looking along
// +Z, and the player's character standing at the origin.
struct CharacterCourse {
    // The pointers below refer to objects made in this world, so they are of use only as long as
    // the course itself lives.
    TestWorld w;
    SceneObject* hero = nullptr;
    ThirdPersonCharacter* character = nullptr;
    Animator* animator = nullptr;
    SceneObject* camera = nullptr;

    // Each object gets its position and components first and is built last; the hero's character
    // and animator are both in place before its single build. The camera is never turned, which is
    // why holding (0, 1) means +Z in most tests.
    CharacterCourse() {
        box("Floor", {0, -0.5f, 0}, {60, 1, 60});
        camera = &w.object("Camera");
        camera->set_position({0, 3, -6});
        w.add<Camera>(*camera);
        w.build(*camera);
        hero = &w.object("Hero");
        character = &w.add<ThirdPersonCharacter>(*hero);
        animator = &w.add<Animator>(*hero);
        w.build(*hero);
    }
    // `at` is the centre and `size` the full extent: the floor at y -0.5, 1 thick, has its top at
    // 0. The box is built at once, so a test may add one after the world has already been stepped.
    SceneObject& box(const std::string& name, const Vec3& at, const Vec3& size, const Vec3& euler = {}) {
        SceneObject& o = w.object(name);
        o.set_position(at);
        o.set_euler(euler);
        w.add<BoxCollider>(o).size = size;
        w.build(o);
        return o;
    }
    // A wedge rising towards +Z from `at` (its low edge), `deg` steep, `length` long.
    SceneObject& ramp(const Vec3& at, float deg, float length) {
        SceneObject& o = w.object("Ramp");
        // Height follows from slope and length: 20 degrees over 6 m rises 6 * tan(20) = 2.18 m.
        const float rise = length * std::tan(deg * 3.14159265f / 180.0f);
        // The mesh is centred on its object, so half the rise and half the length are added to
        // keep the low edge at `at`. From z = 2 with length 6 the wedge covers z 2 to 8.
        o.set_position(at + Vec3{0, rise * 0.5f, length * 0.5f});
        auto& m = w.add<MeshCollider>(o);
        m.shape = "ramp";
        m.size = {6, rise, length};
        w.build(o);
        return o;
    }
    // Stays in force for every later step until the next call. The jump flag is separate and is
    // not cleared here.
    void hold(float x, float y) {
        w.input.move_x = x;
        w.input.move_y = y;
    }
    Vec3 at() const { return hero->position(); }
};

TEST(Character, StandsOnTheGroundAndIsStoppedByAWall) {
    CharacterCourse c;
    c.w.step_seconds(0.5f);
    EXPECT_TRUE(c.character->grounded());
    EXPECT_NEAR(c.at().y, 0.0f, 0.03f);
    c.box("Wall", {0, 1.5f, 5}, {8, 3, 0.5f});  // near face at z = 4.75
    c.hold(0, 1);
    c.w.step_seconds(3);
    // The position is the capsule's axis, so contact is one radius short of the wall's face. The
    // two bounds allow stopping up to 0.1 m early but sinking in by less than 0.02 m.
    EXPECT_GT(c.at().z, 4.75f - c.character->radius - 0.1f);
    EXPECT_LT(c.at().z, 4.75f - c.character->radius + 0.02f);
    EXPECT_NEAR(c.at().x, 0.0f, 0.05f);
    EXPECT_NEAR(c.at().y, 0.0f, 0.05f);
    // It slides along the wall when the input is turned against it.
    c.hold(1, 1);
    c.w.step_seconds(1);
    EXPECT_GT(c.at().x, 2.0f);
    EXPECT_LT(c.at().z, 4.75f - c.character->radius + 0.02f);
}

TEST(Character, DoesNotPassThroughAThinWallAtTopSpeed) {
    // At 60 m/s a frame of 1/60 s covers 1 m, twenty times the sheet's 0.05 m thickness, so
    // testing only the end position of each move would miss the sheet.
    for (float speed : {5.0f, 25.0f, 60.0f}) {
        CharacterCourse c;
        c.character->move_speed = speed;
        // High enough to reach each speed before the sheet: 60 m/s at 1000 m/s^2 takes 60^2 / 2000
        // = 1.8 m of the 6 m run.
        c.character->acceleration = 1000;
        c.box("Sheet", {0, 1.5f, 6}, {10, 3, 0.05f});
        c.hold(0, 1);
        float furthest = -1;
        for (int i = 0; i < 120; ++i) {
            c.w.step();
            // Tracked on every step, because a capsule that went through and was pushed back would
            // look right at the end. The near face is at 6 - 0.025 = 5.975.
            furthest = std::max(furthest, c.at().z);
        }
        // The capsule's front never gets more than a few centimetres into the sheet.
        EXPECT_LT(furthest, 5.975f - c.character->radius + 0.05f) << "at " << speed << " m/s";
        // Also rules out stopping well short of the sheet or bouncing off it, which the upper
        // bound alone would accept.
        EXPECT_NEAR(c.at().z, 5.975f - c.character->radius, 0.05f) << "at " << speed << " m/s";
    }
}

TEST(Character, JumpLeavesTheGroundAndLandsGroundedAgain) {
    CharacterCourse c;
    c.w.step_seconds(0.5f);
    ASSERT_TRUE(c.character->grounded());
    c.w.input.jump = true;
    float top = 0;
    bool left = false;
    int landed_after = -1;
    for (int i = 0; i < 180; ++i) {
        c.w.step();
        top = std::max(top, c.at().y);
        if (!c.character->grounded()) left = true;
        // The character starts on the ground, so a landing counts only once it has been seen in
        // the air; the check for -1 keeps the first landing frame.
        if (left && c.character->grounded() && landed_after < 0) landed_after = i;
    }
    EXPECT_TRUE(left);
    // v^2 / 2g with the default take-off speed of 5 m/s: about 1.27 m.
    EXPECT_NEAR(top, 1.27f, 0.15f);
    ASSERT_GE(landed_after, 0);
    // Flight time is 2v / g = 10 / 9.81, about 1.02 s or 61 frames at 60 a second, which leaves a
    // margin below 90.
    EXPECT_LT(landed_after, 90);  // about a second in the air
    EXPECT_NEAR(c.at().y, 0.0f, 0.03f);
    // A held jump key does not jump again: one press, one jump.
    c.w.step_seconds(1);
    EXPECT_TRUE(c.character->grounded());
    EXPECT_NEAR(c.at().y, 0.0f, 0.03f);
}

TEST(Character, JumpPressedJustBeforeLandingIsKept) {
    CharacterCourse c;
    c.hero->set_position({0, 0.6f, 0});  // dropped: about 0.35 s in the air
    // At 60 frames a second this is 0.2 s of the fall, leaving about 0.15 s between the key press
    // and the landing.
    c.w.step(12);
    ASSERT_FALSE(c.character->grounded());
    c.w.input.jump = true;  // within the jump buffer of the landing
    float top = 0;
    for (int i = 0; i < 60; ++i) {
        c.w.step();
        // The first frames are skipped so that the rest of the drop is not taken for the jump's
        // height.
        if (i > 10) top = std::max(top, c.at().y);
    }
    // Above the 0.6 m it was dropped from, so only a new take-off can reach it.
    EXPECT_GT(top, 0.8f);
}

struct ClimbCase {
    const char* name;
    bool ramp;
    float size;  // step height (m) or slope (degrees)
    bool climbs;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes; it has to stay in the same namespace as the type.
void PrintTo(const ClimbCase& k, std::ostream* os) { *os << k.name; }

class CharacterClimb : public ::testing::TestWithParam<ClimbCase> {};

TEST_P(CharacterClimb, WalksUpLowStepsAndGentleSlopesOnly) {
    const ClimbCase& k = GetParam();
    CharacterCourse c;
    float top = k.size;
    if (k.ramp) {
        c.ramp({0, 0, 2}, k.size, 6);
        top = 6 * std::tan(k.size * 3.14159265f / 180.0f);
        // Begins at z = 11 - 3 = 8, where the ramp ends, with its top level with the ramp's upper
        // edge. Without it a climber would run off the end and fall before being measured.
        c.box("Landing", {0, top - 0.5f, 11}, {6, 1, 6});  // flat top after the ramp
    } else {
        c.box("Step", {0, k.size * 0.5f, 7}, {6, k.size, 10});  // from z = 2 on
    }
    c.hold(0, 1);
    c.w.step_seconds(1.8f);  // about 8.5 m: on the step or the landing
    if (k.climbs) {
        // z alone could still be on the ramp, which ends at 8; the height check below requires the
        // top to have been reached.
        EXPECT_GT(c.at().z, 7.0f);
        EXPECT_NEAR(c.at().y, top, 0.05f);
        EXPECT_TRUE(c.character->grounded());
    } else {
        EXPECT_LT(c.at().z, 2.5f);
        // Stricter than the z bound: on the 60 degree slope 0.1 m of height is gained within 0.06
        // m, so even a short creep upwards fails.
        EXPECT_LT(c.at().y, 0.1f);
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. The cases put the step limit between 0.25 and 0.60 m and the slope limit between 40
// and 60 degrees.
INSTANTIATE_TEST_SUITE_P(Ground, CharacterClimb,
                         ::testing::Values(ClimbCase{"Step10cm", false, 0.10f, true},
                                           ClimbCase{"Step25cm", false, 0.25f, true},
                                           ClimbCase{"Ledge60cm", false, 0.60f, false},
                                           ClimbCase{"Slope20deg", true, 20, true},
                                           ClimbCase{"Slope40deg", true, 40, true},
                                           ClimbCase{"Slope60deg", true, 60, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CameraCase {
    const char* name;
    float camera_yaw;  // degrees about up: 0 looks along +Z
    float move_x, move_y;
    Vec3 expected;  // unit direction of travel
};

void PrintTo(const CameraCase& k, std::ostream* os) { *os << k.name; }

class CharacterInput : public ::testing::TestWithParam<CameraCase> {};

TEST_P(CharacterInput, MovesRelativeToTheCameraAndTurnsThatWay) {
    const CameraCase& k = GetParam();
    CharacterCourse c;
    // The camera is pitched by 20 degrees as well as turned, while the expected directions are
    // level: its tilt must not leak into the direction of travel.
    c.camera->set_euler({20, k.camera_yaw, 0});
    c.w.step_seconds(0.3f);
    const Vec3 start = c.at();
    c.hold(k.move_x, k.move_y);
    c.w.step_seconds(1);
    Vec3 d = c.at() - start;
    d.y = 0;
    // Asserted before normalizing, since a character that hardly moved would have no meaningful
    // direction.
    ASSERT_GT(length(d), 3.0f);
    // A dot product above 0.99 allows about 8 degrees of error.
    EXPECT_GT(dot(normalized(d), k.expected), 0.99f) << d.x << " " << d.z;
    EXPECT_GT(dot(c.hero->forward(), k.expected), 0.99f);
}

// Worked case: at yaw -90 the camera looks along -X, so pulling back (0, -1) has to move the
// character along +X.
INSTANTIATE_TEST_SUITE_P(Cameras, CharacterInput,
                         ::testing::Values(CameraCase{"ForwardBehind", 0, 0, 1, {0, 0, 1}},
                                           CameraCase{"RightBehind", 0, 1, 0, {1, 0, 0}},
                                           CameraCase{"ForwardFacingRight", 90, 0, 1, {1, 0, 0}},
                                           CameraCase{"RightFacingBack", 180, 1, 0, {-1, 0, 0}},
                                           CameraCase{"BackFacingLeft", -90, 0, -1, {1, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Character, NamedCameraWinsOverTheDrawingOne) {
    CharacterCourse c;
    SceneObject& side = c.w.object("SideCamera");
    side.set_euler({0, 90, 0});
    c.w.build(side);
    // Set after the hero was built, so the choice has to take effect on a character already in the
    // scene. This object has no Camera component; only its orientation counts, and forward becomes
    // +X instead of +Z.
    c.character->camera = side.ref();
    c.hold(0, 1);
    c.w.step_seconds(1);
    EXPECT_GT(c.at().x, 3.0f);
    EXPECT_NEAR(c.at().z, 0.0f, 0.05f);
}

TEST(Character, HiddenMovedAndShownItStandsWhereItWasPutAtRest) {
    // The fall's swap back: the hidden character is placed where its ragdoll lies.
    CharacterCourse c;
    c.hold(0, 1);
    c.w.step_seconds(1);
    // Hidden at full run with the input still held; the release comes afterwards, so no step lets
    // the character brake before it disappears.
    c.hero->set_active(false);
    c.hold(0, 0);
    c.w.step(10);
    // The hero has no parent, so the local position is also the world position. It is 0.1 m above
    // the floor, hence only horizontal speed is checked after the first step.
    c.hero->set_local_position({-6, 0.1f, -3});
    c.hero->set_active(true);
    c.w.step();
    const Vec3 v = c.character->velocity();
    EXPECT_LT(std::hypot(v.x, v.z), 0.05f);  // nothing of the old run is left (it only settles down)
    c.w.step_seconds(0.5f);
    EXPECT_NEAR(c.at().x, -6.0f, 0.02f);
    EXPECT_NEAR(c.at().z, -3.0f, 0.02f);
    EXPECT_NEAR(c.at().y, 0.0f, 0.03f);
    EXPECT_TRUE(c.character->grounded());
}

TEST(Character, StopsWhenTheInputIsReleasedAndHoldsStillWhilePaused) {
    CharacterCourse c;
    c.hold(0, 1);
    c.w.step_seconds(1);
    c.hold(0, 0);
    c.w.step_seconds(0.5f);
    EXPECT_LT(length(c.character->velocity()), 0.05f);
    const Vec3 rest = c.at();
    c.hold(0, 1);
    c.w.scene->clock().time_scale = 0;
    c.w.step_seconds(1);
    // Compared exactly, with forward held: a paused clock must allow no drift at all, not merely a
    // small one.
    EXPECT_EQ(c.at(), rest);
}

TEST(Character, AnimatorFollowsIdleRunJumpAndFall) {
    CharacterCourse c;
    c.w.step_seconds(0.5f);
    EXPECT_EQ(c.animator->pose, Pose::Idle);
    c.hold(0, 1);
    c.w.step_seconds(0.5f);
    EXPECT_EQ(c.animator->pose, Pose::Run);
    c.hold(0, 0);
    c.w.input.jump = true;
    // Rising at 5 m/s lasts about 0.5 s, or 30 frames at 60 a second, so ten frames in it is still
    // on the way up.
    c.w.step(10);
    EXPECT_EQ(c.animator->pose, Pose::Jump);
    bool fell = false;
    // The fall is brief and its exact frame does not matter, so it may show on any of these steps;
    // by the end the character has landed and must be idle again.
    for (int i = 0; i < 90; ++i) {
        c.w.step();
        if (c.animator->pose == Pose::Fall) fell = true;
    }
    EXPECT_TRUE(fell);
    EXPECT_EQ(c.animator->pose, Pose::Idle);
}

TEST(Character, PushesLooseBodiesOutOfItsWay) {
    CharacterCourse c;
    SceneObject& crate = c.w.object("Crate");
    crate.set_position({0, 0.25f, 3});
    c.w.add<BoxCollider>(crate).size = {0.5f, 0.5f, 0.5f};
    c.w.add<RigidBody>(crate).mass = 2;
    c.w.build(crate);
    c.hold(0, 1);
    c.w.step_seconds(1.5f);
    // The crate's centre started at z = 3, so it must have been shoved at least half a metre.
    EXPECT_GT(crate.position().z, 3.5f);
}

// The drive protocol's move and jump reach the live player character of a scene file.
TEST(CharacterDrive, MoveAndJumpCommandsDriveTheLiveCharacter) {
    namespace fs = std::filesystem;
    ComponentRegistry registry;
    // Has to come before the scene is loaded, because the file names its components by type.
    register_engine_components(registry);
    EngineOptions options;
    options.asset_dir = RR_ASSET_DIR;
    Engine engine(registry, options);
    Driver driver(engine);
    // The process id keeps test processes running side by side from overwriting each other's
    // scene.
    const fs::path file = fs::temp_directory_path() / ("rr-character-drive-" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the engine reads it.
    std::ofstream(file) << R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
        {"name": "Camera", "position": [0, 3, -6], "components": [{"type": "Camera"},
            {"type": "FollowCamera", "target": "Hero", "distance": 5, "height": 2, "smoothing": 0}]},
        {"name": "Hero", "active": false, "components": [
            {"type": "ThirdPersonCharacter", "move_speed": 4, "jump_speed": 6},
            {"type": "Animator"}]},
        {"name": "Doll", "active": false, "position": [3, 0, 0], "components": [
            {"type": "Animator", "enabled": false}, {"type": "Ragdoll", "height": 1.6, "mass": 50}]}
    ]})";
    engine.load_scene_file(file.string());
    fs::remove(file);
    // Sends one command line and parses the reply; a reply that is not JSON throws and fails the
    // test.
    auto ask = [&](const std::string& line) { return nlohmann::json::parse(driver.handle(line)); };

    // No live character: the commands say so.
    const auto refused = ask(R"({"cmd":"move","x":0,"y":1})");
    EXPECT_FALSE(refused["ok"].get<bool>());
    EXPECT_NE(refused["error"].get<std::string>().find("no player character"), std::string::npos);

    engine.scene().find_path("Hero")->set_active(true);
    // The 4 comes from the scene file, which shows that its value reached the live component.
    EXPECT_EQ(ask(R"({"cmd":"field","ref":"ThirdPersonCharacter.move_speed"})")["value"].get<float>(), 4.0f);
    ask(R"({"cmd":"step","frames":30})");
    EXPECT_TRUE(ask(R"({"cmd":"move","x":0,"y":1})")["ok"].get<bool>());
    ask(R"({"cmd":"step","seconds":1})");
    auto pos = ask(R"({"cmd":"get","ref":"path:Hero"})")["position"];
    EXPECT_NEAR(pos[2].get<float>(), 4.0f, 0.6f);  // held: about 4 m/s for a second
    EXPECT_NEAR(pos[0].get<float>(), 0.0f, 0.05f);
    ask(R"({"cmd":"move","x":0,"y":0})");
    EXPECT_TRUE(ask(R"({"cmd":"jump"})")["ok"].get<bool>());
    ask(R"({"cmd":"step","frames":20})");
    pos = ask(R"({"cmd":"get","ref":"path:Hero"})")["position"];
    // After 20 frames at 60 a second, a 6 m/s take-off gives 6 * 0.333 - 4.9 * 0.111, about 1.45
    // m.
    EXPECT_GT(pos[1].get<float>(), 1.0f);
    ask(R"({"cmd":"step","seconds":2})");
    pos = ask(R"({"cmd":"get","ref":"path:Hero"})")["position"];
    EXPECT_NEAR(pos[1].get<float>(), 0.0f, 0.03f);
    EXPECT_FALSE(ask(R"({"cmd":"move","x":"a","y":1})")["ok"].get<bool>());
    // The camera followed the character; the ragdoll, shown with its animator
    // off, lies on the floor where it was put.
    const auto cam = ask(R"({"cmd":"get","ref":"path:Camera"})")["position"];
    // With smoothing 0 the camera sits right at its offset, 5 behind and 2 above the hero. No
    // frame has run since `pos` was read, so the two positions belong together.
    EXPECT_NEAR(cam[2].get<float>(), pos[2].get<float>() - 5, 0.05f);
    EXPECT_NEAR(cam[1].get<float>(), 2.0f, 0.05f);
    engine.scene().find_path("Doll")->set_active(true);
    ask(R"({"cmd":"step","seconds":3})");
    // The bodies hang under a separate root named "Doll.ragdoll", not under Doll itself. A pelvis
    // below 0.3 m means that the 1.6 m figure is lying down.
    const auto pelvis = ask(R"({"cmd":"get","ref":"path:Doll.ragdoll/pelvis"})");
    EXPECT_TRUE(pelvis["live"].get<bool>());
    EXPECT_LT(pelvis["position"][1].get<float>(), 0.3f);
    EXPECT_NEAR(ask(R"({"cmd":"get","ref":"path:Doll"})")["position"][0].get<float>(), 3.0f, 1.0f);
}

// Out-of-range scene data is reported with the object and the field, and a
// usable value stands in: the scene still runs.
TEST(CharacterFields, BadValuesAreLoggedWithObjectAndFieldAndReplaced) {
    TestWorld w;
    SceneObject& floor = w.object("Floor");
    floor.set_position({0, -0.5f, 0});
    w.add<BoxCollider>(floor).size = {20, 1, 20};
    w.build(floor);
    // A parent is used so that the log has to give the full path, 'Characters/Hero', and not just
    // the object's own name.
    SceneObject& parent = w.object("Characters");
    SceneObject& hero = w.object("Hero", &parent);
    auto& ch = w.add<ThirdPersonCharacter>(hero);
    ch.radius = -1;
    ch.mass = 0;
    SceneObject& doll = w.object("Doll", &parent);
    doll.set_position({3, 0, 0});
    w.add<Ragdoll>(doll).height = 0;
    SceneObject& cam = w.object("Cam");
    auto& fc = w.add<FollowCamera>(cam);
    fc.collision_radius = -2;
    fc.target = hero.ref();
    // Building the parent also builds Hero and Doll, so the bad values above must be set before
    // this.
    w.build(parent);
    w.build(cam);
    w.step(30);
    const auto& lines = w.log.lines();
    // Matches a part of any logged line; only the radius check pins the wording of the limit, the
    // others just the object and field.
    auto logged = [&](const std::string& what) {
        for (const auto& l : lines)
            if (l.find(what) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("ThirdPersonCharacter on 'Characters/Hero': field 'radius' must be at least 0.05"));
    EXPECT_TRUE(logged("ThirdPersonCharacter on 'Characters/Hero': field 'mass'"));
    EXPECT_TRUE(logged("Ragdoll on 'Characters/Doll': field 'height'"));
    EXPECT_TRUE(logged("FollowCamera on 'Cam': field 'collision_radius'"));
    // The replacement is written back to the field itself: -1 becomes the lowest allowed radius.
    EXPECT_FLOAT_EQ(ch.radius, 0.05f);
    EXPECT_TRUE(ch.grounded());
    EXPECT_TRUE(std::isfinite(cam.position().x));
}

}  // namespace
