/*
 * Tests the main menu, the exit question and the requests made to the host, on small worlds built
 * in code instead of loaded scenes. The Menu and QuitPanels structs wire the components together,
 * build the world and hand it to a test, which calls handlers directly or by name and steps
 * frames. Results are read from panel flags, play counts of the sounds, the ad SDK's recorded
 * calls, the host's record and the log. Reading the ad calls also clears them, so when a test
 * reads them decides which calls it sees.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/Mediation.h"
#include "build_settings.h"
#include "frontend/Application_quit.h"
#include "frontend/MainMenu_manager.h"
#include "frontend/SplashManager.h"
#include "frontend/qualitySetting.h"
#include "platform/audio/audio_source.h"
#include "play/GameManager_AR.h"
#include "play/SoundsManager.h"
#include "support/recording_ad_sdk.h"
#include "support/game_world.h"

using namespace platform;
using frontend::Application_quit;
using frontend::MainMenu_manager;
using play::GameManager_AR;
using play::SoundsManager;
using testing_support::RecordingAdSdk;
using testing_support::GameWorld;

namespace {

// First words of the SDK's call lines ("request_banner <unit> ..." -> "request_banner").
std::vector<std::string> verbs(const std::vector<std::string>& calls) {
    // A line with no space, such as "revoke_consent", is kept whole: find then gives npos, and
    // substr takes everything up to the end.
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.substr(0, c.find(' ')));
    return out;
}

// The "GamePlay" hub as the main menu sees it: the ad service (started in an
// earlier frame, as it is by the time the menu exists), the game manager with
// its panels, the eight sounds, and the menu's component on the menu panel.
struct Menu {
    Menu() : w(&sdk) {
        // Set before the menu exists, because creating the menu already asks the SDK whether the
        // rules apply.
        sdk.set_rules_apply(RulesApply::Yes);
        SceneObject& ads_obj = w.object("ads");
        w.add<ads::Mediation>(ads_obj);
        w.build(ads_obj);
        w.step();  // the ad service's first frame starts the SDK

        SceneObject& hub = w.object("hub");
        gm = &w.add<GameManager_AR>(hub);
        SceneObject& sounds_obj = w.object("sounds", &hub);
        sounds = &w.add<SoundsManager>(sounds_obj);
        // Makes one child object per sound and stores its source in the field passed as a member
        // pointer. All eight are in place before the hub is built.
        auto source = [&](const char* name, Ref<AudioSource> SoundsManager::*field) {
            SceneObject& o = w.object(name, &sounds_obj);
            sounds->*field = &w.add<AudioSource>(o);
        };
        source("click", &SoundsManager::Button_s);
        source("menu", &SoundsManager::MainMenu_s);
        source("levels", &SoundsManager::levelSelection_s);
        source("players", &SoundsManager::Player_selection_s);
        source("course", &SoundsManager::GamePlay_s);
        source("win", &SoundsManager::win_s);
        source("lose", &SoundsManager::lose_s);
        source("hit", &SoundsManager::hit_s);
        // Sets the panel's starting visibility and links it to the manager before the build, so
        // the components already find their panels when they are created.
        auto panel = [&](const char* name, ObjectRef GameManager_AR::*field, bool shown) {
            SceneObject& o = w.object(name, &hub);
            o.set_active(shown);
            gm->*field = o;
        };
        panel("MainMenu", &GameManager_AR::MainMenu_panel, true);
        panel("LevelSelection", &GameManager_AR::level_slection_panel, false);
        panel("PlayerSelection", &GameManager_AR::Player_slection_panel, false);
        panel("PlayerSelectionSprite", &GameManager_AR::Player_slection_sprite, false);
        panel("Settings", &GameManager_AR::Setting_panel, false);
        panel("Loading", &GameManager_AR::Loading_panel, false);
        // Goes on the panel the manager refers to, so this has to come after the MainMenu panel
        // has been made and linked.
        menu = &w.add<MainMenu_manager>(*gm->MainMenu_panel);
        // Drops the calls from the SDK's start. It has to come before the hub is built: the first
        // list a test takes then begins with what the creation of the menu asked for.
        sdk.take_calls();
        w.build(hub);
    }
    AudioSource& sound(Ref<AudioSource> SoundsManager::*field) const { return *(sounds->*field); }
    bool shown(ObjectRef GameManager_AR::*field) const { return (gm->*field)->active_self(); }

    // Must stay above w: members are constructed in the order they are declared, and w is handed
    // the address of this one.
    RecordingAdSdk sdk;
    GameWorld w;
    GameManager_AR* gm = nullptr;
    SoundsManager* sounds = nullptr;
    MainMenu_manager* menu = nullptr;
};

TEST(MainMenu, PreparesAdsWhenCreatedAndShowsTheBannerAndMusicOnTheFirstFrame) {
    Menu m;
    // Consent is loaded and both formats requested before the banner is shown.
    EXPECT_EQ(verbs(m.sdk.take_calls()),
              (std::vector<std::string>{"rules_apply", "load_consent_dialog", "request_banner", "request_interstitial"}));
    // Building the menu prepares the ads but starts no music; that waits for the first frame,
    // stepped next.
    EXPECT_EQ(m.sound(&SoundsManager::MainMenu_s).play_count(), 0);
    m.w.step();
    const auto calls = m.sdk.take_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), ad_call::show_banner(build_settings::kBannerAdUnit, true));
    EXPECT_TRUE(m.sound(&SoundsManager::MainMenu_s).is_playing());
    EXPECT_EQ(m.sound(&SoundsManager::Button_s).play_count(), 0);

    // Coming back to the menu later (panel hidden and shown again) repeats no ad call.
    m.gm->MainMenu_panel->set_active(false);
    m.w.step();
    m.gm->MainMenu_panel->set_active(true);
    m.w.step(5);
    EXPECT_TRUE(m.sdk.take_calls().empty());
    // Still 1 after the panel was hidden and shown again, so the first-frame work is not repeated
    // when the panel comes back.
    EXPECT_EQ(m.sound(&SoundsManager::MainMenu_s).play_count(), 1);
}

TEST(MainMenu, PlayAndCharacterSelectionChangeTheScreen) {
    // The shown list is complete: the loop below expects each other panel it visits to be hidden,
    // so a panel opened by mistake also fails the test.
    struct Case {
        const char* handler;
        Ref<AudioSource> SoundsManager::*music;
        std::vector<ObjectRef GameManager_AR::*> shown;
    };
    const Case cases[] = {
        {"Play_fun", &SoundsManager::levelSelection_s,
         {&GameManager_AR::Loading_panel, &GameManager_AR::level_slection_panel}},
        {"Player_slection_fun", &SoundsManager::Player_selection_s,
         {&GameManager_AR::Loading_panel, &GameManager_AR::Player_slection_panel,
          &GameManager_AR::Player_slection_sprite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        Menu m;
        m.w.step();
        // Calls by name, the way buttons in a scene refer to handlers, so the test also fails if
        // the name is not known to the component.
        ASSERT_TRUE(m.menu->call(c.handler));
        EXPECT_EQ(m.sound(&SoundsManager::Button_s).play_count(), 1);
        EXPECT_FALSE(m.sound(&SoundsManager::MainMenu_s).is_playing());
        EXPECT_TRUE(m.sound(c.music).is_playing());
        for (auto field : {&GameManager_AR::Loading_panel, &GameManager_AR::level_slection_panel,
                           &GameManager_AR::Player_slection_panel, &GameManager_AR::Player_slection_sprite,
                           &GameManager_AR::Setting_panel}) {
            const bool expect = std::find(c.shown.begin(), c.shown.end(), field) != c.shown.end();
            EXPECT_EQ(m.shown(field), expect);
        }
        EXPECT_FALSE(m.shown(&GameManager_AR::MainMenu_panel));
    }
}

TEST(MainMenu, PlayAgainRestartsTheCourseSelectionMusic) {
    Menu m;
    m.w.step();
    m.menu->Play_fun();
    AudioSource& levels = m.sound(&SoundsManager::levelSelection_s);
    // Moves the music away from its start. Without this the position would be 0 whether or not
    // Play restarted it, and the check below would prove nothing.
    levels.position_s = 12.5;
    // Back to the menu by the scene's own wiring, then Play again.
    m.gm->level_slection_panel->set_active(false);
    m.gm->MainMenu_panel->set_active(true);
    m.menu->Play_fun();
    EXPECT_EQ(levels.play_count(), 2);
    EXPECT_TRUE(levels.is_playing());
    EXPECT_EQ(levels.position_s, 0);
    EXPECT_TRUE(m.shown(&GameManager_AR::level_slection_panel));
}

TEST(MainMenu, SettingsLeaveTheMainMenuVisible) {
    Menu m;
    m.w.step();
    m.menu->Setting_fun();
    EXPECT_TRUE(m.shown(&GameManager_AR::Setting_panel));
    EXPECT_TRUE(m.shown(&GameManager_AR::MainMenu_panel));
    // Unlike Play and character selection, opening the settings brings up no loading overlay.
    EXPECT_FALSE(m.shown(&GameManager_AR::Loading_panel));
    EXPECT_EQ(m.sound(&SoundsManager::Button_s).play_count(), 1);
    EXPECT_TRUE(m.sound(&SoundsManager::MainMenu_s).is_playing());  // the menu music goes on
}

TEST(MainMenu, LinksOpenTheBuildsPagesAfterAClick) {
    const struct {
        const char* handler;
        const char* address;
    } cases[] = {
        {"More_Games_fun", build_settings::kDeveloperPageUrl},
        {"Rate_us_fun", build_settings::kStorePageUrl},
        {"Privicy_policy_fun", build_settings::kPrivacyPolicyUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handler);
        // A fresh menu for each link keeps the list of opened pages at one entry and the click
        // count at 1.
        Menu m;
        m.w.step();
        ASSERT_TRUE(m.menu->call(c.handler));
        EXPECT_EQ(m.w.host.opened, (std::vector<std::string>{c.address}));
        EXPECT_EQ(m.sound(&SoundsManager::Button_s).play_count(), 1);
        EXPECT_TRUE(m.shown(&GameManager_AR::MainMenu_panel));  // the game keeps running as it was
    }
}

TEST(MainMenu, ConsentButtonRevokesWithoutAClick) {
    Menu m;
    m.w.step();
    // Clears the calls from creation and from the first frame, leaving the revocation as the
    // single call to compare.
    m.sdk.take_calls();
    m.menu->RevokeGDPRConsent();
    EXPECT_EQ(m.sdk.take_calls(), (std::vector<std::string>{"revoke_consent"}));
    EXPECT_EQ(m.sound(&SoundsManager::Button_s).play_count(), 0);
}

TEST(MainMenu, WithoutAdServiceOrGameManagerItReportsInsteadOfCrashing) {
    GameWorld w;
    SceneObject& o = w.object("menu");
    auto& menu = w.add<MainMenu_manager>(o);
    w.build(o);
    w.step();
    menu.Play_fun();
    menu.Player_slection_fun();
    menu.Setting_fun();
    menu.RevokeGDPRConsent();
    int ads_reports = 0;
    int manager_reports = 0;
    for (const auto& l : w.log.lines()) {
        if (l.find("no ad service") != std::string::npos) ++ads_reports;
        if (l.find("no GameManager_AR") != std::string::npos) ++manager_reports;
    }
    // The counts are exact, so a report that is missing or given twice fails too. The three
    // manager reports come from Play_fun, Player_slection_fun and Setting_fun, one each.
    EXPECT_EQ(ads_reports, 3);  // creation, first frame, consent
    EXPECT_EQ(manager_reports, 3);
}

// The quit component sits on an object of its own beside the two panels. Hiding the main panel
// therefore does not stop it, and it still sees the second press of the back key.
struct QuitPanels {
    QuitPanels() {
        SceneObject& root = w.object("ui");
        main_pnl = &w.object("main", &root);
        exit_pnl = &w.object("exit", &root);
        exit_pnl->set_active(false);
        SceneObject& q_obj = w.object("quit", &root);
        quit = &w.add<Application_quit>(q_obj);
        quit->exit_pnl = *exit_pnl;
        quit->main_pnl = *main_pnl;
        w.build(root);
        w.step();
    }
    GameWorld w;
    SceneObject* main_pnl = nullptr;
    SceneObject* exit_pnl = nullptr;
    Application_quit* quit = nullptr;
};

TEST(AppQuit, BackKeyOpensTheExitQuestionAndAgainChangesNothing) {
    QuitPanels p;
    // Another key comes first, to show that the question opens for the back key and not for just
    // any press.
    p.w.key("x");
    p.w.step();
    EXPECT_TRUE(p.main_pnl->active_self());
    EXPECT_FALSE(p.exit_pnl->active_self());

    p.w.key("escape");
    p.w.step();
    EXPECT_TRUE(p.exit_pnl->active_self());
    EXPECT_FALSE(p.main_pnl->active_self());

    p.w.key("escape");  // with the exit panel already open
    p.w.step();
    EXPECT_TRUE(p.exit_pnl->active_self());
    EXPECT_FALSE(p.main_pnl->active_self());
    EXPECT_FALSE(p.w.host.quit_requested);
}

TEST(AppQuit, QuitGameQuitsTheApplication) {
    QuitPanels p;
    ASSERT_TRUE(p.quit->call("quitgame"));
    EXPECT_TRUE(p.w.host.quit_requested);
}

// A run without a host (the headless core of a test, a tool) must not crash
// on the buttons that ask the host for something: each says what it could not do.
TEST(FrontEndHost, WithoutAHostTheRequestsAreReported) {
    GameWorld w;
    // Cleared before any component is built, so that their creation and first frame run without a
    // host too.
    w.services.host = nullptr;
    SceneObject& root = w.object("ui");
    SceneObject& exit_pnl = w.object("exit", &root);
    auto& quit = w.add<Application_quit>(root);
    quit.exit_pnl = exit_pnl;
    quit.main_pnl = exit_pnl;
    auto& quality = w.add<frontend::qualitySetting>(root);
    auto& splash = w.add<frontend::SplashManager>(root);
    // With no wait, the splash asks for its scene during the single frame stepped below.
    splash.Time_loadIS = 0;
    auto& menu = w.add<MainMenu_manager>(root);
    w.build(root);
    w.step();  // the splash asks for "GamePlay" on its first frame
    quit.quitgame();
    quality.Set_Quality_Setting(2);
    menu.Rate_us_fun();
    const auto& lines = w.log.lines();
    // Looks for each message anywhere in the log, so other lines and the order of the reports do
    // not matter.
    for (const char* what : {"no host to load \"GamePlay\"", "no host to quit", "no host to set the quality level",
                             "no host to open a page"}) {
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(what) != std::string::npos; }),
                  lines.end())
            << what;
    }
}

}  // namespace
