// The autoplay bot on small courses built in code: a straight run with a
// sliding block across it, a step too high to walk, an edge over a fail zone;
// its drive command; the skills' thumbs; and the same run twice giving the
// same result.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "obstacles/Rotate_balls.h"
#include "obstacles/cubes2Script.h"
#include "obstacles/rotatescr.h"
#include "platform/core/camera.h"
#include "platform/physics/collider.h"
#include "platform/navigation/nav_surface.h"
#include "platform/character/third_person_character.h"
#include "autoplay/AutoplayBot.h"
#include "autoplay/Skill.h"
#include "play/Fall_Collider_Fail.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/fall_collider.h"
#include "play/fall_collider_Balls.h"
#include "play/fall_collider_capsule.h"
#include "support/run_game.h"
#include "support/game_world.h"

namespace {

using platform::SceneObject;
using platform::Vec3;

// A floor 8 m wide from z = -4 to 40 (unless left out), the character at its start, the target
// at z = 30, the game manager with touch controls shown and a lose panel.
struct BotCourse {
    testing_support::GameWorld w;
    SceneObject* course = nullptr;
    SceneObject* player = nullptr;
    SceneObject* target = nullptr;
    SceneObject* lose_panel = nullptr;
    play::GameManager_AR* gm = nullptr;
    autoplay::AutoplayBot* bot = nullptr;

    explicit BotCourse(bool with_floor = true) {
        auto& game = w.object("Game");
        gm = &w.add<play::GameManager_AR>(game);
        auto& lm = w.add<play::Level_manager>(game);
        auto& controls = w.object("Controls");
        gm->Mobile_controls = controls;
        lose_panel = &w.object("Lose");
        lose_panel->set_active(false);
        gm->Level_lose_panel = *lose_panel;

        course = &w.object("Course");
        w.add<platform::NavSurface>(*course).use_cache = false;
        lm.Levels = {*course};
        if (with_floor) box(*course, "Floor", {0, -0.5f, 18}, {8, 1, 44});
        target = &w.object("Target", course);
        target->set_position({0, 0.5f, 30});
        gm->Levels_targets = {*target};

        auto& cam = w.object("Camera");
        cam.set_position({0, 4, -8});
        w.add<platform::Camera>(cam);

        player = &w.object("Runner");
        player->set_tag("Player");
        w.add<platform::ThirdPersonCharacter>(*player);
    }

    SceneObject& box(SceneObject& parent, const char* name, const Vec3& at, const Vec3& size) {
        auto& o = w.object(name, &parent);
        o.set_position(at);
        w.add<platform::BoxCollider>(o).size = size;
        return o;
    }

    void build() {
        if (built) return;
        built = true;
        for (auto* root : w.scene->roots()) w.build(*root);
    }
    bool built = false;

    // Builds everything, then puts the bot on.
    void start(autoplay::AutoplayBot::Mode mode = autoplay::AutoplayBot::Mode::Win) {
        build();
        bot = &autoplay::AutoplayBot::install(*w.scene);
        bot->mode = mode;
        bot->enabled = true;
        w.step(2);
    }

    // Runs until the character is within `near` of the target, or `seconds` pass.
    bool run_to_target(float seconds, float near = 1.0f) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            w.step();
            const Vec3 d = player->position() - target->position();
            if (d.x * d.x + d.z * d.z < near * near) return true;
        }
        return false;
    }
};

// A block sliding across the whole width at z = 12, knocking over on touch.
SceneObject& add_slider(BotCourse& c) {
    auto& block = c.box(*c.course, "Block", {0, 0.7f, 12}, {2.5f, 1.4f, 1.0f});
    block.get<platform::BoxCollider>()->is_trigger = true;
    c.w.add<play::fall_collider>(block);
    auto& slide = c.w.add<obstacles::cubes2Script>(block);
    slide.pos1 = {-4.5f, 0.7f, 12};
    slide.pos2 = {4.5f, 0.7f, 12};
    slide.speed = 0.5f;
    return block;
}

TEST(AutoplayBot, TimesItsPassagePastASlidingBlock) {
    int holds = 0;
    // Started at different moments, the bot meets the block at different places.
    for (int delay = 0; delay < 4; ++delay) {
        BotCourse c;
        SceneObject& block = add_slider(c);
        c.build();
        c.w.step(delay * 25);
        c.start();
        ASSERT_TRUE(c.run_to_target(20.0f)) << "start " << delay << ": stopped at z " << c.player->position().z;
        EXPECT_TRUE(block.get<platform::BoxCollider>()->enabled()) << "start " << delay << ": knocked over";
        holds += c.bot->holds();
    }
    EXPECT_GT(holds, 0) << "it never had to hold back";
}

TEST(AutoplayBot, RunningStraightIntoTheSameBlockIsKnockedOver) {
    // The slider is a real obstacle: the same block, with the
    // character just running ahead, is touched.
    BotCourse c;
    SceneObject& block = add_slider(c);
    c.build();
    bool touched = false;
    // Several starts, each a little later: a blind run meets the block in most.
    for (int delay = 0; delay < 4 && !touched; ++delay) {
        c.player->set_position({0, 0, 0});
        c.w.input.move_x = 0;
        c.w.input.move_y = 0;
        c.w.step(30 + delay * 20);
        c.w.input.move_y = 1;
        c.w.step(240);
        touched = !block.get<platform::BoxCollider>()->enabled();
    }
    EXPECT_TRUE(touched);
}

TEST(AutoplayBot, ForeseesWhereObstaclesWillBe) {
    // A swinging ball, a spinning bar and a sliding block beside the way: a
    // second ahead, each is where the bot expected it (to a few centimetres).
    BotCourse c;
    auto& pivot = c.w.object("Pendulum", c.course);
    pivot.set_position({2, 4.6f, 10});
    auto& swing = c.w.add<obstacles::Rotate_balls>(pivot);
    swing.currentEulerAngles = {-100, 0, 0};
    swing.x = 1;
    auto& ball = c.w.object("Ball", &pivot);
    ball.set_local_position({0, -3.6f, 0});
    c.w.add<platform::SphereCollider>(ball).radius = 0.7f;
    c.w.add<play::fall_collider_Balls>(ball);

    auto& rotor = c.w.object("Rotor", c.course);
    rotor.set_position({-2, 1.5f, 16});
    c.w.add<obstacles::rotatescr>(rotor).speed = 2;
    auto& blade = c.box(rotor, "Blade", {-2, 2.5f, 16}, {0.3f, 2.0f, 0.3f});
    c.w.add<play::fall_collider_capsule>(blade);

    SceneObject& block = add_slider(c);
    c.start();
    c.w.step(10);
    for (SceneObject* o : {&ball, &blade, &block}) {
        Vec3 expected;
        ASSERT_TRUE(c.bot->expected_position(*o, 1.0f, expected)) << o->name() << " is not watched";
        c.bot->enabled = false;  // hold the plan still; the obstacles move on
        c.w.step(60);
        EXPECT_LT(platform::distance(expected, o->position()), 0.12f)
            << o->name() << ": expected (" << expected.x << ", " << expected.y << ", " << expected.z << "), is at ("
            << o->position().x << ", " << o->position().y << ", " << o->position().z << ")";
        c.bot->enabled = true;
        c.w.step(2);  // at least one physics step: a fresh plan
    }
}

TEST(AutoplayBot, JumpsOntoAStepTooHighToWalk) {
    BotCourse c;
    // A 0.36 m step across the floor at z = 10: walkable for the navigation
    // mesh, too high for the character's stride.
    c.box(*c.course, "Step", {0, 0.18f, 22}, {8, 0.36f, 24});
    c.target->set_position({0, 0.86f, 30});
    c.start();
    ASSERT_TRUE(c.run_to_target(15.0f)) << "the character stopped at z " << c.player->position().z;
    EXPECT_GT(c.player->position().y, 0.3f);
    EXPECT_GE(c.bot->jumps(), 1);
}

TEST(AutoplayBot, JumpsAGapTheWayDoesNotCross) {
    BotCourse c(/*with_floor=*/false);
    // The floor broken by a 1.5 m gap at z = 10: the navigation mesh ends at
    // its edge, the target lies beyond.
    c.box(*c.course, "Near", {0, -0.5f, 3}, {8, 1, 14});
    c.box(*c.course, "Far", {0, -0.5f, 26}, {8, 1, 29});
    c.start();
    ASSERT_TRUE(c.run_to_target(15.0f)) << "the character stopped at (" << c.player->position().y << ", "
                                        << c.player->position().z << ")";
    EXPECT_GE(c.bot->jumps(), 1);
}

TEST(AutoplayBot, FailModeWalksOffAnEdgeIntoTheFailZone) {
    BotCourse c;
    auto& zone = c.box(*c.course, "FailZone", {0, -6, 18}, {40, 1, 60});
    zone.get<platform::BoxCollider>()->is_trigger = true;
    c.w.add<play::Fall_Collider_Fail>(zone);
    c.start(autoplay::AutoplayBot::Mode::Fail);
    c.w.step_seconds(8.0f);
    EXPECT_TRUE(c.lose_panel->active_self()) << "the character is at y " << c.player->position().y;
    EXPECT_LT(c.player->position().y, -3.0f);
}

TEST(AutoplayBot, DoesNothingWhileTheTouchControlsAreHidden) {
    BotCourse c;
    c.start();
    c.gm->Mobile_controls->set_active(false);
    c.w.step(120);
    EXPECT_LT(c.player->position().z, 0.1f);
    EXPECT_EQ(c.bot->state(), "waiting");
    EXPECT_EQ(c.w.input.move_y, 0.0f);
}

TEST(AutoplayBot, TheSameRunTwiceEndsTheSame) {
    auto run = [] {
        BotCourse c;
        add_slider(c);
        c.start();
        c.w.step(400);
        return c.player->position();
    };
    const Vec3 a = run(), b = run();
    EXPECT_EQ(a, b);
}

// Each skill's thumb first moves after its reaction time, and each gets
// down an open floor to the target, the novice's loose thumb included.
TEST(AutoplayBot, EachSkillMovesAfterItsReactionAndRunsAnOpenFloor) {
    for (const autoplay::Skill& skill : autoplay::Skill::all()) {
        SCOPED_TRACE(skill.name);
        BotCourse c;
        c.build();
        autoplay::AutoplayBot& bot = autoplay::AutoplayBot::install(*c.w.scene);
        bot.use_skill(skill);
        bot.enabled = true;
        int steps = 0;
        while (c.w.input.move_x == 0 && c.w.input.move_y == 0 && steps < 120) {
            c.w.step();
            ++steps;
        }
        EXPECT_NEAR(static_cast<float>(steps) / 60.0f, skill.reaction, 2.5f / 60.0f);
        EXPECT_TRUE(c.run_to_target(20.0f));
    }
}

TEST(AutoplayBot, ANoviceRunTwiceEndsTheSame) {
    auto run = [] {
        BotCourse c;
        add_slider(c);
        c.build();
        autoplay::AutoplayBot& bot = autoplay::AutoplayBot::install(*c.w.scene);
        bot.use_skill(*autoplay::Skill::named("novice"));
        bot.enabled = true;
        c.w.step(400);
        return c.player->position();
    };
    const Vec3 a = run(), b = run();
    EXPECT_EQ(a, b);
}

TEST(AutoplayBot, DriveCommandSetsModeAndSwitch) {
    BotCourse c;
    c.build();
    using platform::DriveAnswer;
    using platform::DriveArgs;
    // The members of {"cmd":"autoplay", ...} as the protocol hands them over.
    auto line = [](std::initializer_list<std::pair<const char*, DriveArgs::Value>> members) {
        DriveArgs a("autoplay", "");
        for (const auto& [name, value] : members) a.set(name, value);
        return a;
    };
    auto text = [](const DriveAnswer& a, const char* name) {
        const auto it = a.fields().find(name);
        return it == a.fields().end() ? std::string("(none)") : std::get<std::string>(it->second);
    };
    auto flag = [](const DriveAnswer& a, const char* name) { return std::get<bool>(a.fields().at(name)); };
    struct Case {
        const char* what;
        DriveArgs args;
        std::string error;  // a text the error holds; empty: the command succeeds
        bool on = false;
        std::string mode;
        std::string skill = "expert";
    };
    const Case cases[] = {
        {"on, mode fail", line({{"on", true}, {"mode", std::string("fail")}}), "", true, "fail"},
        {"nothing asked", line({}), "", true, "fail"},
        {"a mode it has not", line({{"mode", std::string("sideways")}}), "sideways", false, ""},
        {"on that is no flag", line({{"on", std::string("yes")}}), "'on' must be true or false", false, ""},
        {"a novice", line({{"skill", std::string("novice")}}), "", true, "fail", "novice"},
        {"a skill it has not", line({{"skill", std::string("pro")}}), "'skill' must be one of \"expert\"", false, ""},
        {"a skill that is no name", line({{"skill", true}}), "'skill' must be one of", false, ""},
        {"the skill stays when not asked", line({{"mode", std::string("win")}}), "", true, "win", "novice"},
        {"off, win, expert, skip the intro",
         line({{"on", false}, {"mode", std::string("win")}, {"skill", std::string("expert")}, {"skip_intro", true}}), "",
         false, "win"},
    };
    for (const Case& k : cases) {
        DriveAnswer answer;
        autoplay::AutoplayBot::drive_command(*c.w.scene, k.args, answer);
        if (!k.error.empty()) {
            ASSERT_TRUE(answer.error()) << k.what;
            EXPECT_NE(answer.error()->find(k.error), std::string::npos) << k.what << " -> " << *answer.error();
            continue;
        }
        ASSERT_FALSE(answer.error()) << k.what << " -> " << *answer.error();
        EXPECT_EQ(flag(answer, "on"), k.on) << k.what;
        EXPECT_EQ(text(answer, "mode"), k.mode) << k.what;
        EXPECT_EQ(text(answer, "skill"), k.skill) << k.what;
        EXPECT_NE(text(answer, "state"), "(none)") << k.what;
        EXPECT_TRUE(answer.fields().count("jumps")) << k.what;
    }
    // One bot for the scene, kept across scene loads.
    autoplay::AutoplayBot& bot = autoplay::AutoplayBot::install(*c.w.scene);
    EXPECT_EQ(&bot, &autoplay::AutoplayBot::install(*c.w.scene));
    EXPECT_TRUE(c.w.scene->kept_on_load(bot.object()));
    EXPECT_TRUE(bot.skip_intro);
    EXPECT_FALSE(bot.enabled);
}

// The executable with --autoplay (today's robot) or --autoplay=novice plays
// the first course to a win when it is started, and says which skill plays.
TEST(AutoplayBot, ExecutableWinsTheFirstCourseWithAutoplay) {
    const std::string gameplay = std::string(RR_ASSET_DIR) + "/scenes/GamePlay.json";
    if (!std::filesystem::exists(gameplay)) GTEST_SKIP() << "the game scene " << gameplay << " is missing";
    for (const auto& [option, skill] : {std::pair{"--autoplay", "expert"}, std::pair{"--autoplay=novice", "novice"}}) {
        SCOPED_TRACE(option);
        const auto data = std::filesystem::temp_directory_path() / "rr-autoplay-data";
        std::filesystem::remove_all(data);
        auto r = testing_support::run_game(
            std::string("--headless --drive ") + option + " --data-dir '" + data.string() + "'",
            {R"({"cmd":"step","seconds":4})", R"({"cmd":"call","ref":"Level_manager","op":"OnLevel_fun","arg":0})",
             R"({"cmd":"autoplay","skip_intro":true})", R"({"cmd":"step","seconds":60})",
             R"({"cmd":"get","ref":"GameManager_AR.Level_win_Panel"})",
             R"({"cmd":"get","ref":"GameManager_AR.Level_lose_panel"})", R"({"cmd":"quit"})"},
            "autoplay");
        std::filesystem::remove_all(data);
        ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
        ASSERT_EQ(r.answers.size(), 7u);
        for (const auto& a : r.answers) EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
        EXPECT_TRUE(r.answers[2]["on"].get<bool>());
        EXPECT_EQ(r.answers[2]["skill"].get<std::string>(), skill);
        EXPECT_TRUE(r.answers[4]["active_self"].get<bool>()) << "win panel not shown";
        EXPECT_FALSE(r.answers[5]["active_self"].get<bool>()) << "lose panel shown";
    }
}

}  // namespace
