// The front end driven end to end through the engine and the drive protocol:
// the splash scene with the ad service loads "GamePlay", whose menus are
// pressed with `click` (by reference and by handler) and with taps, while
// `ads` lists what the shipped advertising SDK was asked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "game/game.h"
#include "platform/ui/canvas_layout.h"
#include "platform/core/class_info.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/ui/widgets.h"
#include "play/saved_key_names.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;
// Courses count from 1 in object names and handler arguments, but from 0 in the lists and the
// saved level: pressing the card with argument 1 stores level 0.
constexpr int kCourses = 3;
constexpr int kCharacters = 2;

// Gives only offset and size, so the anchors stay at the Widget component's own defaults;
// full_widget() is the one that sets them.
json widget(float x, float y, float w, float h) {
    return {{"type", "Widget"}, {"offset", {x, y, 0}}, {"size", {w, h, 0}}};
}
// The anchors sit at opposite corners of the parent and the size adds nothing to that span, so the
// widget covers its parent whatever the screen shape.
json full_widget() {
    return {{"type", "Widget"}, {"anchor_min", {0, 0, 0}}, {"anchor_max", {1, 1, 0}}, {"size", {0, 0, 0}}};
}
// The three arrays run in parallel: entry i of the handlers is called on entry i of the targets
// with entry i of the arguments. Keep them the same length. The Back button shows it: SetActive
// three times, with 1 for the menu and 0 for the characters panel and the sprite.
json button(const json& targets, const json& handlers, const json& args) {
    return {{"type", "Button"}, {"click_targets", targets}, {"click_handlers", handlers}, {"click_args", args}};
}
// Puts a full-size widget ahead of the components given, so callers list only what is special to
// the panel. Both lists are taken by value because the first is changed here. A panel with no
// components must pass json::array(): insert() throws on a JSON value that is not an array.
json panel(const std::string& name, bool active, json components, json children) {
    components.insert(components.begin(), full_widget());
    return {{"name", name}, {"active", active}, {"components", components}, {"children", children}};
}

// Two separate objects, because they fare differently at the scene change: the ad object is still
// live once "GamePlay" is loaded, while the splash object is gone. The 0.5 s load time has to stay
// below the 1.0 s that reach_game_play() steps.
json splash_scene() {
    return {{"objects",
             {{{"name", "Ads"},
               {"components", {{{"type", "Mediation"}, {"bannerPosition", "BottomCenter"}, {"bannerSize", "Width320Height50"}}}}},
              {{"name", "Splash"}, {"components", {{{"type", "SplashManager"}, {"Time_loadIS", 0.5}}}}}}}};
}

// The arrays the game manager, the level manager and the stage name, gathered
// as the courses and characters are laid out under "World" and "Stage".
struct GamePlayLists {
    // The course roots, runners and ragdolls themselves; the other lists, apart from the stage's
    // children, hold only path strings that point at objects.
    json world_children = json::array();
    // One entry per course in each list, in course order: index 0 is course 1 everywhere. A list
    // that is short or in another order would pair a course with another one's target, camera or
    // card.
    json levels = json::array(), targets = json::array(), spawns = json::array(), fly = json::array(),
         win_cams = json::array(), fx = json::array(), cards = json::array(), locks = json::array();
    // One entry per character in each list, indexed by the saved character number, which counts
    // from 0.
    json runners = json::array(), models = json::array(), looks = json::array(), views = json::array(),
         ragdolls = json::array();
    // Starts as an array holding one object, the stage camera. The outermost braces make it an
    // array; with one pair fewer it would be a plain object and the push_back calls in
    // add_characters() would fail.
    json stage_children = {{{"name", "Camera"}, {"components", {{{"type", "Camera_target_player_Selection"}}}}}};
};

// Lays out each course and records its paths in the same pass, so the object names and the strings
// that refer to them come from one place. The courses start inactive; choosing a card is what
// brings one up.
void add_courses(GamePlayLists& l) {
    for (int c = 1; c <= kCourses; ++c) {
        const std::string root = "World/Course_" + std::to_string(c);
        // The fly-over camera, win camera and effects carry their own inactive flag, so switching
        // the course on does not switch them on with it. Target and spawn are plain markers and
        // need no flag.
        l.world_children.push_back({{"name", "Course_" + std::to_string(c)},
                                    {"active", false},
                                    {"children",
                                     {{{"name", "Target"}}, {{"name", "Spawn"}}, {{"name", "FlyCam"}, {"active", false}},
                                      {{"name", "WinCam"}, {"active", false}}, {{"name", "Fx"}, {"active", false}}}}});
        l.levels.push_back(root);
        l.targets.push_back(root + "/Target");
        l.spawns.push_back(root + "/Spawn");
        l.fly.push_back(root + "/FlyCam");
        l.win_cams.push_back(root + "/WinCam");
        l.fx.push_back(root + "/Fx");
        // These two paths must match the names course_cards() builds, "Card_1" with a child "Lock"
        // for the first course, since nothing else ties the cards to their courses.
        l.cards.push_back("UI/Courses/Card_" + std::to_string(c));
        l.locks.push_back("UI/Courses/Card_" + std::to_string(c) + "/Lock");
    }
}

// Each character's runner and ragdoll in the world, its model, look-at point
// and viewpoint on the stage.
void add_characters(GamePlayLists& l) {
    for (int i = 0; i < kCharacters; ++i) {
        const std::string n = std::to_string(i);
        // Runner and ragdoll are the racing bodies under "World", inactive at first; the model
        // shown for choosing is a separate object on the stage.
        l.world_children.push_back({{"name", "Runner_" + n}, {"active", false}});
        l.world_children.push_back({{"name", "Ragdoll_" + n}, {"active", false}});
        l.runners.push_back("World/Runner_" + n);
        l.ragdolls.push_back("World/Ragdoll_" + n);
        // Only model 0 starts visible, which agrees with the choice used when nothing has been
        // saved yet.
        l.stage_children.push_back({{"name", "Model_" + n}, {"active", i == 0}});
        // Characters stand 10 units apart along X, and each viewpoint is 5 behind and 1 above its
        // look-at point. For character 1 that is a look-at point of (10, 1, 0) and a viewpoint of
        // (10, 2, -5).
        l.stage_children.push_back({{"name", "Look_" + n}, {"position", {10.0 * i, 1, 0}}});
        l.stage_children.push_back({{"name", "View_" + n}, {"position", {10.0 * i, 2, -5}}});
        l.models.push_back("Stage/Model_" + n);
        l.looks.push_back("Stage/Look_" + n);
        l.views.push_back("Stage/View_" + n);
    }
}

// Builds the cards with their locks. All of them call the same handler and differ only in the
// argument, which is why a click by handler has to name the argument to pick one.
json course_cards() {
    json course_cards = json::array();
    for (int c = 1; c <= kCourses; ++c) {
        // The offsets come to -400, 0 and 400 for the three cards. At 300 wide they leave gaps of
        // 100, so a tap at the middle of one cannot land on its neighbour.
        course_cards.push_back({{"name", "Card_" + std::to_string(c)},
                                {"components",
                                 {widget(-400.0f + 400.0f * (c - 1), 0, 300, 300),
                                  button({"Game"}, {"Level_manager.Level_selection_fun"}, {c})}},
                                {"children",
                                 {{{"name", "Lock"},
                                   {"components", {widget(0, 0, 300, 300), {{"type", "Image"}, {"picture", "lock"}}}}}}}});
    }
    return course_cards;
}

// Puts all the panels side by side under one canvas with only the menu active. Opening and closing
// a screen is then a matter of active flags, which is what the tests read back through live().
json ui_object() {
    // Each menu entry calls a method of the MainMenu_manager that sits on the "UI/Menu" panel
    // itself. The entries are 100 high and placed 150 apart, so they do not overlap.
    auto menu_button = [](const std::string& name, float y, const std::string& op) {
        return json{{"name", name},
                    {"components", {widget(0, y, 400, 100), button({"UI/Menu"}, {"MainMenu_manager." + op}, {0})}}};
    };
    return {
        {"name", "UI"},
        {"components", {{{"type", "Canvas"}, {"reference_width", 1920}, {"reference_height", 1080}}}},
        {"children",
         {panel("Menu", true,
                {{{"type", "MainMenu_manager"}},
                 {{"type", "Application_quit"}, {"exit_pnl", "UI/Exit"}, {"main_pnl", "UI/Menu"}}},
                {menu_button("Play", -300, "Play_fun"), menu_button("Characters", -150, "Player_slection_fun"),
                 menu_button("Settings", 0, "Setting_fun"), menu_button("Revoke", 150, "RevokeGDPRConsent")}),
          panel("Courses", false, json::array(), course_cards()),
          panel("Characters", false, json::array(),
                {{{"name", "Left"}, {"components", {widget(-700, 0, 200, 200), button({"Stage"}, {"Player_manager.Left_fun"}, {0})}}},
                 {{"name", "Right"}, {"components", {widget(700, 0, 200, 200), button({"Stage"}, {"Player_manager.Right_fun"}, {0})}}},
                 // The way back is the scene's own wiring of the active flags.
                 {{"name", "Back"},
                  {"components",
                   {widget(0, 400, 200, 100), button({"UI/Menu", "UI/Characters", "UI/Sprite"},
                                                     {"SetActive", "SetActive", "SetActive"}, {1, 0, 0})}}}}),
          panel("Sprite", false, json::array(), json::array()),
          panel("Settings", false,
                {{{"type", "qualitySetting"}, {"Quality_images", {"UI/Settings/Q0", "UI/Settings/Q1", "UI/Settings/Q2"}}},
                 {{"type", "soudddss"}, {"musictoggleButton", "UI/Settings/Sound"}, {"musicOnSprite", "sound_on"},
                  {"musicOffSprite", "sound_off"}}},
                {{{"name", "Q0"}}, {{"name", "Q1"}}, {{"name", "Q2"}},
                 {{"name", "QLeft"}, {"components", {widget(-300, 0, 100, 100), button({"UI/Settings"}, {"qualitySetting.Left_fun_q"}, {0})}}},
                 {{"name", "QRight"}, {"components", {widget(300, 0, 100, 100), button({"UI/Settings"}, {"qualitySetting.Right_fun_q"}, {0})}}},
                 {{"name", "Sound"},
                  {"components", {widget(0, 200, 100, 100), {{"type", "Image"}},
                                  button({"UI/Settings"}, {"soudddss.PasueMusic"}, {0})}}}}),
          panel("Loading", false,
                {{{"type", "Loading"}, {"Slider_is", "./Bar"}, {"Character_images", {"./Flip_0", "./Flip_1"}}}},
                {{{"name", "Bar"}, {"components", {widget(0, 300, 900, 40), {{"type", "Slider"}}}}},
                 {{"name", "Flip_0"}}, {{"name", "Flip_1"}}}),
          panel("Exit", false, json::array(),
                {{{"name", "No"},
                  {"components", {widget(0, 0, 200, 100), button({"UI/Exit", "UI/Menu"}, {"SetActive", "SetActive"}, {0, 1})}}}})}}};
}

// The clips are children referred to with "./", which starts from the object that holds the
// component, unlike the full paths used in the other objects. The click is a one-shot sound; the
// three music sources loop.
json sounds_object() {
    return {{"name", "Sounds"},
            {"children",
             {{{"name", "Click"}, {"components", {{{"type", "AudioSource"}, {"clip", "click"}}}}},
              {{"name", "Menu"}, {"components", {{{"type", "AudioSource"}, {"clip", "music_menu"}, {"loop", true}}}}},
              {{"name", "Courses"}, {"components", {{{"type", "AudioSource"}, {"clip", "music_menu"}, {"loop", true}}}}},
              {{"name", "Characters"}, {"components", {{{"type", "AudioSource"}, {"clip", "music_menu"}, {"loop", true}}}}}}},
            {"components",
             {{{"type", "SoundsManager"}, {"Button_s", "./Click"}, {"MainMenu_s", "./Menu"},
               {"levelSelection_s", "./Courses"}, {"Player_selection_s", "./Characters"}}}}};
}

json stage_object(const GamePlayLists& l) {
    return {{"name", "Stage"},
            {"components",
             {{{"type", "Player_manager"}, {"Players", l.models}, {"Camera_Target", l.looks}, {"Camera_postion", l.views},
               {"RagDoll_Prefab", l.ragdolls}, {"Camera_a", "Stage/Camera"}, {"time", 0.5}, {"speed", 5},
               {"Btn_left", "UI/Characters/Left"}, {"Btn_Right", "UI/Characters/Right"}}}},
            {"children", l.stage_children}};
}

// Both managers sit on the one object "Game", the target the course cards name for
// Level_manager.Level_selection_fun. Their course lists share one index, so a level chosen in one
// finds its target, spawn and cameras in the other.
json game_object(const GamePlayLists& l) {
    return {{"name", "Game"},
            {"components",
             {{{"type", "GameManager_AR"}, {"Racer_No", 0}, {"MainMenu_panel", "UI/Menu"},
               {"level_slection_panel", "UI/Courses"}, {"Player_slection_panel", "UI/Characters"},
               {"Player_slection_sprite", "UI/Sprite"}, {"Setting_panel", "UI/Settings"}, {"Loading_panel", "UI/Loading"},
               {"PlayerSlection_obj", "Stage"}, {"Players", l.runners}, {"Levels_targets", l.targets},
               {"Player_level_Spawners", l.spawns}, {"Level_ani_cams", l.fly}, {"Win_camera", l.win_cams},
               {"Win_Particles", l.fx}},
              {{"type", "Level_manager"}, {"Levels", l.levels}, {"Levels_Cards", l.cards}, {"Level_locks", l.locks}}}}};
}

// The lists have to be filled before the objects are built: each list is copied into the JSON at
// that point, and anything added later would not reach the scene.
json gameplay_scene() {
    GamePlayLists l;
    add_courses(l);
    add_characters(l);
    json objects = {{{"name", "MusicBox"}, {"components", {{{"type", "Music"}}}}},
                    sounds_object(),
                    {{"name", "World"}, {"children", l.world_children}},
                    stage_object(l),
                    game_object(l),
                    ui_object()};
    return {{"objects", objects}};
}

// Runs a whole game on two small scenes written to disk and speaks to it only in drive commands,
// apart from a few direct looks at engine state. Every test gets its own game, so saved keys and
// ad calls start afresh.
class FrontEndDrive : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the test's name, so tests run side by side in separate processes do
        // not delete each other's scenes.
        dir = fs::temp_directory_path() /
              ("rr-front-end-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, as TearDown() would not have run
        // then.
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        // The stream is a temporary that closes at the end of the statement, so both files are
        // complete on disk before the game below is made and can read them.
        std::ofstream(dir / "scenes" / "Splash.json") << splash_scene().dump(1);
        std::ofstream(dir / "scenes" / "GamePlay.json") << gameplay_scene().dump(1);
        game::GameOptions o;
        o.asset_dir = dir.string();
        game = std::make_unique<game::Game>(o);
        engine = &game->engine();
        driver = std::make_unique<platform::Driver>(*engine);
        // Connects the driver's `ads` command to this game's local SDK. The calls are taken, not
        // copied: once listed, they are not listed again.
        driver->ad_calls = [this] { return engine->local_ads()->take_calls(); };
    }
    void TearDown() override { fs::remove_all(dir); }

    // Goes through text both ways, so the tests also cover the parsing and printing of the
    // protocol. An answer that is not valid JSON throws and fails the test.
    json ask(const json& command) { return json::parse(driver->handle(command.dump())); }
    // Records the command and the full answer on failure, which a bare ASSERT_TRUE would not show;
    // the returned flag lets the caller stop the test there.
    bool ok(const json& command) {
        const json a = ask(command);
        if (!a["ok"].get<bool>()) ADD_FAILURE() << command.dump() << ": " << a.dump();
        return a["ok"].get<bool>();
    }
    // The error of a command that must fail.
    std::string refused(const json& command) {
        // An answer without an error text gives an empty string, so a search in it for the
        // expected words fails as well.
        const json a = ask(command);
        EXPECT_FALSE(a["ok"].get<bool>()) << command.dump();
        return a.value("error", "");
    }
    // Gives only the calls made since the last time it was asked, so a test can compare each stage
    // with an exact list.
    Lines ads() { return ask({{"cmd", "ads"}})["calls"].get<Lines>(); }
    bool live(const std::string& path) { return ask({{"cmd", "get"}, {"ref", "path:" + path}})["live"].get<bool>(); }
    // The default of -100 is outside the values these tests expect to be stored, so getting it
    // back means the key was never written.
    int key(play::SavedInt k) { return engine->keys().get(k.name, -100); }
    json click(const std::string& handler) { return {{"cmd", "click"}, {"handler", handler}}; }
    // The argument narrows the search to a button wired with that value. The course cards need it,
    // as they share one handler.
    json click(const std::string& handler, int arg) { return {{"cmd", "click"}, {"handler", handler}, {"arg", arg}}; }
    json click_ref(const std::string& path) { return {{"cmd", "click"}, {"ref", "path:" + path}}; }
    json step(double seconds) { return {{"cmd", "step"}, {"seconds", seconds}}; }
    // Starts on the splash and steps until "GamePlay" has replaced it.
    void reach_game_play() {
        // One second covers the splash's 0.5 s wait with room for the load itself; finding
        // "UI/Menu" then proves that the new scene is in place.
        ASSERT_TRUE(ok(step(1.0)));
        ASSERT_NE(engine->scene().find_path("UI/Menu"), nullptr);
    }
    // A tap at the centre of an object's widget, as a finger would give it:
    // the button it pressed, or null when it pressed nothing.
    platform::Button* tap(const std::string& path) {
        // Sends the same command as click_ref(), but takes a refusal as a normal result and
        // records no failure, so a test can expect null. The answer names the object that was
        // pressed, and that object's button is returned, so comparing pointers shows whether the
        // intended button got the press.
        const json a = ask(click_ref(path));
        if (!a.value("ok", false)) return nullptr;
        const platform::SceneObject* pressed = engine->scene().find_path(a["pressed"].get<std::string>());
        return pressed ? pressed->get<platform::Button>() : nullptr;
    }

    // Members are destroyed in reverse order: the driver, which was made on the engine, goes
    // before the game that owns the engine. Keep the driver declared after the game.
    fs::path dir;
    std::unique_ptr<game::Game> game;
    platform::Engine* engine = nullptr;
    std::unique_ptr<platform::Driver> driver;
};

// Held as std::string so that a literal joined to them with + makes a string for the expected
// lines.
const std::string kB = build_settings::kBannerAdUnit;
const std::string kI = build_settings::kInterstitialAdUnit;
const std::string kR = build_settings::kRewardedAdUnit;

// Checks the order of the SDK calls as well as their presence, since each list is compared whole.
// The first list is read after a single frame, before the splash has had time to load the menu
// scene.
TEST_F(FrontEndDrive, SplashStartsTheAdsThenTheMenuPreparesAndShowsTheBanner) {
    ASSERT_TRUE(ok({{"cmd", "step"}, {"frames", 1}}));
    EXPECT_EQ(ads(), (Lines{"initialize " + kB, "register_banner_units " + kB, "register_interstitial_units " + kI,
                            "register_rewarded_units " + kR}));
    reach_game_play();
    const std::string banner = "request_banner " + kB + " BottomCenter Width320Height50";
    // The same banner request is expected twice, before the interstitial request and again after
    // the show call; the exact comparison would catch either one going missing.
    EXPECT_EQ(ads(), (Lines{"rules_apply Yes", "load_consent_dialog", banner,
                            "request_interstitial " + kI + " \"\" \"\"", "show_banner " + kB + " show", banner}));
    // The banner goes on screen once its load is done.
    ASSERT_TRUE(ok(step(0.5)));
    // Half a second of loading and showing happens inside the SDK, without any further call from
    // the game.
    EXPECT_TRUE(ads().empty());
    ASSERT_NE(engine->local_ads()->banner(kB), nullptr);
    EXPECT_EQ(engine->local_ads()->banner(kB)->state, platform::BannerState::Shown);
    EXPECT_TRUE(live("Ads"));
    EXPECT_EQ(engine->scene().find_path("Splash"), nullptr);

    ASSERT_TRUE(ok(click("MainMenu_manager.RevokeGDPRConsent")));
    EXPECT_EQ(ads(), (Lines{"revoke_consent"}));
    EXPECT_EQ(engine->local_ads()->consent_status(), platform::ConsentStatus::Denied);
}

TEST_F(FrontEndDrive, SettingsSelectorAndSoundSwitchThroughClicks) {
    reach_game_play();
    ASSERT_TRUE(ok(click("MainMenu_manager.Setting_fun")));
    EXPECT_TRUE(live("UI/Settings"));
    EXPECT_TRUE(live("UI/Menu"));  // left visible underneath
    ASSERT_TRUE(ok({{"cmd", "step"}, {"frames", 1}}));
    EXPECT_TRUE(live("UI/Settings/Q0"));
    // Three presses go from 0 through 1 and 2 and wrap to 0. After each press exactly one of the
    // three images is live, the one whose number was stored.
    for (int expect : {1, 2, 0}) {
        ASSERT_TRUE(ok(click("qualitySetting.Right_fun_q")));
        EXPECT_EQ(key(play::saved::kCurrentQuality), expect);
        for (int q = 0; q < 3; ++q) EXPECT_EQ(live("UI/Settings/Q" + std::to_string(q)), q == expect);
    }
    // The selector stands at 0 again here, so one step left wraps to 2.
    EXPECT_EQ(tap("UI/Settings/QLeft"), engine->scene().find_path("UI/Settings/QLeft")->get<platform::Button>());
    EXPECT_EQ(key(play::saved::kCurrentQuality), 2);
    EXPECT_EQ(engine->quality_level(), 2);  // the selector leaves the render level alone

    // One press of the switch has three effects, each checked below: the muted key is stored, the
    // listener volume drops to 0 and the button shows the other picture.
    EXPECT_FLOAT_EQ(engine->services().audio->listener_volume, 1.0f);
    ASSERT_TRUE(ok(click_ref("UI/Settings/Sound")));
    EXPECT_EQ(key(play::saved::kMuted), 1);
    EXPECT_FLOAT_EQ(engine->services().audio->listener_volume, 0.0f);
    EXPECT_EQ(engine->scene().find_path("UI/Settings/Sound")->get<platform::Image>()->picture, "sound_off");
}

// The buttons are locked from the moment a choice is made until the camera arrives, so that a
// second press cannot change the character halfway.
TEST_F(FrontEndDrive, CharacterButtonsRefuseClicksAndTapsDuringTheGlide) {
    reach_game_play();
    ASSERT_TRUE(ok(click("MainMenu_manager.Player_slection_fun")));
    EXPECT_TRUE(live("UI/Characters"));
    EXPECT_TRUE(live("UI/Sprite"));
    EXPECT_TRUE(live("UI/Loading"));
    EXPECT_FALSE(live("UI/Menu"));

    ASSERT_TRUE(ok(click("Player_manager.Right_fun")));
    EXPECT_EQ(key(play::saved::kCurrentPlayer), 1);
    EXPECT_TRUE(live("Stage/Model_1"));
    EXPECT_FALSE(live("Stage/Model_0"));
    // Gliding: neither the drive nor a tap reaches the buttons.
    EXPECT_NE(refused(click("Player_manager.Right_fun")).find("no live, interactable button"), std::string::npos);
    EXPECT_NE(refused(click_ref("UI/Characters/Left")).find("not interactable"), std::string::npos);
    EXPECT_EQ(tap("UI/Characters/Left"), nullptr);
    EXPECT_EQ(key(play::saved::kCurrentPlayer), 1);
    ASSERT_TRUE(ok(step(0.6)));  // the first glide runs from the scene's 0.5 s
    EXPECT_EQ(tap("UI/Characters/Left"), engine->scene().find_path("UI/Characters/Left")->get<platform::Button>());
    EXPECT_EQ(key(play::saved::kCurrentPlayer), 0);

    // The back button is plain scene wiring of active flags.
    ASSERT_TRUE(ok(step(2.1)));
    ASSERT_TRUE(ok(click_ref("UI/Characters/Back")));
    EXPECT_TRUE(live("UI/Menu"));
    EXPECT_FALSE(live("UI/Characters"));
    EXPECT_FALSE(live("UI/Sprite"));
}

// With nothing saved only the first course is open, and a locked card has to refuse every way of
// pressing it.
TEST_F(FrontEndDrive, OnlyOpenCardsStartACourse) {
    reach_game_play();
    ASSERT_TRUE(ok(click_ref("UI/Menu/Play")));
    EXPECT_TRUE(live("UI/Courses"));
    EXPECT_FALSE(live("UI/Menu"));
    EXPECT_TRUE(live("UI/Loading"));
    EXPECT_FALSE(live("UI/Courses/Card_1/Lock"));
    EXPECT_TRUE(live("UI/Courses/Card_2/Lock"));

    EXPECT_NE(refused(click_ref("UI/Courses/Card_2")).find("not interactable"), std::string::npos);
    EXPECT_NE(refused(click("Level_manager.Level_selection_fun", 2)).find("no live, interactable button"),
              std::string::npos);
    // The loading panel has to be gone before the next press, so that the refusal comes from the
    // lock and not from the overlay.
    ASSERT_TRUE(ok(step(5.2)));
    EXPECT_FALSE(live("UI/Loading"));      // the overlay hid itself
    EXPECT_EQ(tap("UI/Courses/Card_2"), nullptr);  // the lock over it takes the tap
    // None of the attempts on card 2 stored a level.
    EXPECT_EQ(key(play::saved::kCurrentLevel), -100);
    ASSERT_TRUE(ok(click("Level_manager.Level_selection_fun", 1)));
    EXPECT_EQ(key(play::saved::kCurrentLevel), 0);
    EXPECT_TRUE(live("World/Course_1"));
}

TEST_F(FrontEndDrive, BackKeyAsksToQuitAndTheSceneWiredNoButtonReturns) {
    reach_game_play();
    ASSERT_TRUE(ok({{"cmd", "key"}, {"key", "escape"}}));
    // The key press is only handed in by the command; the frame that follows is what acts on it.
    ASSERT_TRUE(ok({{"cmd", "step"}, {"frames", 1}}));
    EXPECT_TRUE(live("UI/Exit"));
    EXPECT_FALSE(live("UI/Menu"));
    // "No" switches the exit panel off and the menu on with two SetActive calls, so no code of the
    // quit component is involved in the way back.
    EXPECT_EQ(tap("UI/Exit/No"), engine->scene().find_path("UI/Exit/No")->get<platform::Button>());
    EXPECT_TRUE(live("UI/Menu"));
    EXPECT_FALSE(live("UI/Exit"));
    EXPECT_FALSE(engine->quit_requested());
}

}  // namespace
