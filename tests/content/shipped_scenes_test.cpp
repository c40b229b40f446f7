// The shipped scenes, run through the real engine: the splash scene, then
// "GamePlay" with its menus, characters, racers and courses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ads/Mediation.h"
#include "frontend/Music.h"
#include "frontend/Player_manager.h"
#include "frontend/SplashManager.h"
#include "game/game_components.h"
#include "platform/audio/audio_source.h"
#include "platform/core/class_info.h"
#include "platform/physics/collider.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/engine_components.h"
#include "platform/character/follow_camera.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/render/mesh_renderer.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/core/scene_file.h"
#include "platform/core/scene_object.h"
#include "platform/ui/widgets.h"
#include "platform/services/run_link.h"
#include "play/Friend_ghost.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/SoundsManager.h"
#include "play/saved_key_names.h"
#include "support/shipped_game.h"

namespace {

using platform::SceneObject;
using nlohmann::json;

// Ends in a slash so that a scene's file name can be appended directly. RR_ASSET_DIR has to reach
// the compiler as a string.
const std::string kScenes = std::string(RR_ASSET_DIR) + "/scenes/";

using testing_support::Game;

// Counts the object's own components as well as those below it, by recursion over the children.
// The dynamic_cast makes every class derived from T count too, so asking for Collider finds each
// kind of collider. Nothing here looks at whether an object is active.
template <class T>
int count_in_subtree(const SceneObject& o) {
    int n = 0;
    for (auto& c : o.components()) n += dynamic_cast<const T*>(c.get()) ? 1 : 0;
    for (const SceneObject* child : o.children()) n += count_in_subtree<T>(*child);
    return n;
}

// Adds to `out` without clearing it, so one vector can gather the buttons of several roots.
// Parents come before their children, and each object gives at most one button. The pointers are
// borrowed from the scene and must not be used once their objects are gone.
void collect_buttons(SceneObject& o, std::vector<platform::Button*>& out) {
    if (auto* b = o.get<platform::Button>()) out.push_back(b);
    for (SceneObject* child : o.children()) collect_buttons(*child, out);
}

// The buttons each screen needs, with what they call.
struct Binding {
    // Borrowed, not copied. The literals in the table below live as long as the program, but the
    // card paths added in the first test point into std::string objects that must stay alive and
    // unmoved while the bindings are read.
    const char* path;
    const char* handler;
    int arg;  // -1: any
};

// The course cards are not in this table: the first test appends them, because they alone are
// checked for their argument. A "SetActive" row proves that the handler is bound, not which object
// it shows or hides, since -1 skips the argument.
std::vector<Binding> screen_bindings() {
    return {
        {"UI/MainMenu/Play", "MainMenu_manager.Play_fun", -1},
        {"UI/MainMenu/Characters", "MainMenu_manager.Player_slection_fun", -1},
        {"UI/MainMenu/Settings", "MainMenu_manager.Setting_fun", -1},
        {"UI/MainMenu/More_Games", "MainMenu_manager.More_Games_fun", -1},
        {"UI/MainMenu/Rate_Us", "MainMenu_manager.Rate_us_fun", -1},
        {"UI/MainMenu/Privacy_Policy", "MainMenu_manager.Privicy_policy_fun", -1},
        {"UI/MainMenu/Withdraw_Consent", "MainMenu_manager.RevokeGDPRConsent", -1},
        {"UI/MainMenu/Offer", "OfferWall.ShowRewardedVideo", -1},
        {"UI/Exit/Confirm", "Application_quit.quitgame", -1},
        {"UI/Exit/Cancel", "SetActive", -1},
        {"UI/CourseSelection/Back", "SetActive", -1},
        {"UI/CharacterSelection/Left", "Player_manager.Left_fun", -1},
        {"UI/CharacterSelection/Right", "Player_manager.Right_fun", -1},
        {"UI/CharacterSelection/Back", "SetActive", -1},
        {"UI/Settings/Quality/Left", "qualitySetting.Left_fun_q", -1},
        {"UI/Settings/Quality/Right", "qualitySetting.Right_fun_q", -1},
        {"UI/Settings/Sound", "soudddss.PasueMusic", -1},
        {"UI/Settings/Privacy_Choices", "Mediation.ShowConsent", -1},
        {"UI/Settings/Back", "SetActive", -1},
        {"UI/GamePlay/Pause", "GameManager_AR.Pasue_fun", -1},
        {"UI/Skip", "Level_manager.Skip_btn", -1},
        {"UI/Pause/Resume", "GameManager_AR.Resume_fun", -1},
        {"UI/Pause/Retry", "GameManager_AR.Retry_fun", -1},
        {"UI/Pause/Home", "GameManager_AR.Home_fun", -1},
        {"UI/Win/Next", "GameManager_AR.Next_fun", -1},
        {"UI/Win/Retry", "GameManager_AR.Retry_fun", -1},
        {"UI/Win/Home", "GameManager_AR.Home_fun", -1},
        {"UI/Lose/Retry", "GameManager_AR.Retry_fun", -1},
        {"UI/Lose/Home", "GameManager_AR.Home_fun", -1},
    };
}

TEST(ShippedScenes, BothLoadCleanAndEveryButtonIsBound) {
    Game g;
    // The splash scene through the engine's own loader (it throws on any error).
    ASSERT_NO_THROW(g.start());
    // GamePlay is loaded over the splash scene's kept objects (the ad service and
    // the music object): check it there, as the game does, before the real load.
    const auto description = platform::SceneDescription::read(kScenes + "GamePlay.json");
    const std::vector<std::string> errors = description.validate(g.scene());
    // The errors are joined into one message so that a single run lists them all. The lambda is
    // called only when the expectation fails, and the test then still goes on to the real load.
    EXPECT_TRUE(errors.empty()) << [&] {
        std::string all;
        for (auto& e : errors) all += e + "\n";
        return all;
    }();
    ASSERT_TRUE(g.run_until_gameplay());

    std::vector<platform::Button*> buttons;
    for (SceneObject* root : g.scene().roots()) collect_buttons(*root, buttons);
    for (platform::Button* b : buttons) {
        // click_handlers and click_targets are parallel: entry i of one belongs to entry i of the
        // other. at() throws if there are fewer targets than handlers, so a mismatch in length
        // fails the test instead of reading past the end.
        EXPECT_FALSE(b->click_handlers.empty()) << b->object().path() << " is bound to nothing";
        for (std::size_t i = 0; i < b->click_handlers.size(); ++i)
            EXPECT_TRUE(b->click_targets.at(i)) << b->object().path() << " binding " << i << " has no target";
    }

    std::vector<Binding> needed = screen_bindings();
    const std::vector<std::string> cards = {"Card_1", "Card_2", "Card_3", "Card_4", "Card_5",
                                            "Card_6", "Card_7", "Card_8", "Card_9", "Card_10"};
    // Filled completely before the next loop takes any c_str(). Merging the two loops would let a
    // growing vector move its strings and could leave earlier bindings with dangling pointers. It
    // must also outlive `needed`.
    std::vector<std::string> card_paths;
    for (const auto& c : cards) card_paths.push_back("UI/CourseSelection/" + c);
    // Positions count from 0 and courses from 1: Card_1 at i = 0 must pass 1, and Card_10 at i = 9
    // must pass 10.
    for (std::size_t i = 0; i < card_paths.size(); ++i)
        needed.push_back({card_paths[i].c_str(), "Level_manager.Level_selection_fun", static_cast<int>(i) + 1});
    // A missing object or button ends the test, as the next line would dereference null. A wrong
    // binding is only recorded, so the remaining rows are still checked.
    for (const Binding& n : needed) {
        SceneObject* o = g.at(n.path);
        ASSERT_TRUE(o) << n.path << " is missing";
        auto* b = o->get<platform::Button>();
        ASSERT_TRUE(b) << n.path << " is no button";
        EXPECT_TRUE(b->binds(n.handler, n.arg < 0 ? nullptr : &n.arg)) << n.path << " does not call " << n.handler;
    }
    // Every card has its lock, and the arrays of the course selection name them in order.
    auto* levels = g.scene().find<play::Level_manager>();
    ASSERT_TRUE(levels);
    // Checked before the loop, which indexes Levels_Cards by the position in `cards`. The
    // comparison there is by object address, so a card that is present but stands in the wrong
    // slot fails as well.
    ASSERT_EQ(levels->Levels_Cards.size(), cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(levels->Levels_Cards[i].get(), g.at(card_paths[i]));
        EXPECT_EQ(levels->Level_locks[i].get(), g.at(card_paths[i] + "/Lock"));
    }
}

// Being counted once rests on two things checked here: the tag sits on the intended objects and no
// others, and each tagged character or racer has exactly one collider in its whole subtree. A
// second collider on a child would give a finish line or hazard two things to meet for one
// character.
TEST(ShippedScenes, CharactersAndRacersAreCountedOnceByFinishAndHazards) {
    Game g;
    g.start();
    ASSERT_TRUE(g.run_until_gameplay());
    auto* gm = play::GameManager_AR::instance();
    auto* pm = g.scene().find<frontend::Player_manager>();
    ASSERT_TRUE(gm && pm);

    ASSERT_GE(gm->Players.size(), 4u);
    // One index picks the same character in all three arrays: the runner in both managers and its
    // ragdoll. The loop below runs over gm->Players and reads RagDoll_Prefab at the same position,
    // so the lengths must agree first.
    ASSERT_EQ(pm->Players.size(), gm->Players.size());
    ASSERT_EQ(pm->RagDoll_Prefab.size(), gm->Players.size());
    std::set<const SceneObject*> players;
    for (std::size_t i = 0; i < gm->Players.size(); ++i) {
        SceneObject* runner = gm->Players[i].get();
        SceneObject* ragdoll = pm->RagDoll_Prefab[i].get();
        ASSERT_TRUE(runner && ragdoll) << i;
        players.insert(runner);
        EXPECT_EQ(runner->tag(), "Player") << runner->path();
        // A ragdoll tagged "Player" would be a second player object beside its runner.
        EXPECT_NE(ragdoll->tag(), "Player") << ragdoll->path();
        EXPECT_EQ(count_in_subtree<platform::Collider>(*runner), 1) << runner->path();
        EXPECT_FALSE(runner->active_self()) << runner->path() << " must wait for course start";
    }

    // Every "Player" in the scene is one of the playable characters.
    for (const auto& o : g.scene().objects()) {
        // The loop above showed that every runner carries the tag. This is the other direction:
        // nothing outside that set may carry it, so a new object with this tag must either join
        // gm->Players or use another tag.
        if (o->tag() == "Player") {
            EXPECT_TRUE(players.count(o.get())) << o->path() << " is tagged Player";
        }
    }

    ASSERT_EQ(gm->Racer_No, 4);
    // A racer's look is its shape, its three sizes and its three colour values. The set drops
    // repeats: three groups of four would give 12 racers, and one identical pair would leave 11
    // looks and fail the last check. Floats are compared exactly, so the smallest difference makes
    // a new look.
    std::set<std::tuple<std::string, float, float, float, float, float, float>> looks;
    int racers = 0;
    for (const auto* group : {&gm->Racer1_grounp, &gm->Racer2_group, &gm->Racer3_group}) {
        // A group may hold more racers than Racer_No but never fewer. The extra ones are also
        // counted and must look different too.
        ASSERT_GE(static_cast<int>(group->size()), gm->Racer_No);
        for (const auto& ref : *group) {
            SceneObject* r = ref.get();
            ASSERT_TRUE(r);
            ++racers;
            EXPECT_EQ(r->tag(), "Racer") << r->path();
            EXPECT_EQ(count_in_subtree<platform::Collider>(*r), 1) << r->path();
            auto* mesh = r->get<platform::MeshRenderer>();
            ASSERT_TRUE(mesh) << r->path();
            looks.insert({mesh->shape, mesh->size.x, mesh->size.y, mesh->size.z, mesh->color.x, mesh->color.y, mesh->color.z});
        }
    }
    EXPECT_EQ(static_cast<int>(looks.size()), racers) << "two racers look alike";
}

TEST(ShippedScenes, SplashWaitsThenGamePlayOpensOnTheMainMenu) {
    Game g;
    g.start();
    auto* splash = g.scene().find<frontend::SplashManager>();
    ASSERT_TRUE(splash);
    // Read now, while the splash object is known to exist; the pointer is not used again after the
    // scene change.
    const float wait_s = splash->Time_loadIS;
    // The lower bound also keeps the frame count below meaningful: more than 0.5 s gives at least
    // 30 frames, so at least 28 are stepped before the early check.
    EXPECT_GT(wait_s, 0.5f);
    // Plain addresses, kept to compare after the load. Finding the same address in GamePlay shows
    // that the object itself came over, which a check for non-null would not.
    ads::Mediation* service = ads::Mediation::Instance.get();
    frontend::Music* music = frontend::Music::Instance.get();
    ASSERT_TRUE(service && music);
    ASSERT_EQ(g.scene().find<ads::Mediation>(), service);

    // Seconds become frames at 60 a second, and the cast drops any fraction. A wait of 3 s would
    // be 180 frames: after 178 GamePlay must not be there yet, and the next call brings it in.
    const int wait_frames = static_cast<int>(wait_s * 60.0f);
    g.step(wait_frames - 2);
    EXPECT_FALSE(g.scene().find<play::GameManager_AR>()) << "GamePlay came before Time_loadIS";
    ASSERT_TRUE(g.run_until_gameplay(10));

    // The ad service and the music object came over from the splash scene.
    EXPECT_EQ(ads::Mediation::Instance.get(), service);
    EXPECT_EQ(g.scene().find<ads::Mediation>(), service);
    EXPECT_EQ(frontend::Music::Instance.get(), music);
    EXPECT_TRUE(g.live("UI/MainMenu"));
    for (const char* hidden : {"UI/CourseSelection", "UI/CharacterSelection", "UI/Settings", "UI/GamePlay", "UI/Pause",
                               "UI/Win", "UI/Lose", "UI/Loading", "UI/Exit", "UI/Skip", "PlayerCamera"})
        EXPECT_FALSE(g.live(hidden)) << hidden;
    // The menu is seen through the stage's camera, so this one must be live while PlayerCamera, in
    // the hidden list above, is not.
    EXPECT_TRUE(g.live("Stage/StageCamera"));
    auto* sounds = g.scene().find<play::SoundsManager>();
    ASSERT_TRUE(sounds && sounds->MainMenu_s);
    EXPECT_TRUE(sounds->MainMenu_s->is_playing());
    // The SDK was started on the service's first frame, before the menu asked for ads.
    const auto calls = g.ad_calls();
    ASSERT_FALSE(calls.empty());
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The front entry is read only after the check that the list is not empty.
    EXPECT_EQ(calls.front().rfind("initialize ", 0), 0u);
}

// Runs the same path for both saved values, each with its own Game. The save is written before
// start(), so it is already there when the scenes load.
TEST(ShippedScenes, SavedMuteHoldsFromTheFirstFrameOfGamePlay) {
    for (const int muted : {0, 1}) {
        SCOPED_TRACE("Muted " + std::to_string(muted));
        Game g;
        g.engine->keys().set(play::saved::kMuted.name, muted);
        g.start();
        // With 0.5 in place, the check after the load passes only if something in the game really
        // set the volume. Left at its starting value, one of the two rounds could pass by luck.
        g.engine->services().audio->listener_volume = 0.5f;  // neither answer
        ASSERT_TRUE(g.run_until_gameplay());
        EXPECT_EQ(g.engine->services().audio->listener_volume, muted ? 0.0f : 1.0f);
        auto* picture = g.at("UI/Settings/Sound")->get<platform::Image>();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->picture, muted ? "sound_off" : "sound_on");

        // The settings' sound button flips it and saves the flip.
        ASSERT_TRUE(g.drive({{"cmd", "click"}, {"handler", "MainMenu_manager.Setting_fun"}})["ok"]);
        g.step(1);
        ASSERT_TRUE(g.drive({{"cmd", "click"}, {"ref", "path:UI/Settings/Sound"}})["ok"]);
        // Round 0 starts audible, so the click must save 1 and bring the volume to 0. Round 1
        // starts muted, so the click must save 0 and bring it back to 1.
        EXPECT_EQ(g.engine->keys().get(play::saved::kMuted.name, 0), muted ? 0 : 1);
        EXPECT_EQ(g.engine->services().audio->listener_volume, muted ? 1.0f : 0.0f);
    }
}

// What each main-menu button does, and the way back from where it leads.
struct MenuCase {
    // The object's name under UI/MainMenu, not a full path. The test builds the click path from it
    // and also compares it with the names of the menu's children.
    std::string button;
    // Called one frame after the click, with the Game of this case alone.
    std::function<void(Game&)> expect;
    std::string back;  // the way back to the menu, if the button leaves it
    // Runs before start(), so the saves are in place when the scenes load. Rows may leave it out;
    // an empty std::function throws when called, so it has to be tested first.
    std::function<void(Game&)> before = {};  // what the saves hold first (a button shown only then)
};

std::vector<MenuCase> main_menu_cases() {
    return {
        {"Play",
         [](Game& g) {
             EXPECT_TRUE(g.live("UI/CourseSelection"));
             EXPECT_FALSE(g.live("UI/MainMenu"));
             // The loading overlay comes up together with the course selection, which is why the
             // test lets many frames pass before it uses the back button.
             EXPECT_TRUE(g.live("UI/Loading"));
         },
         "UI/CourseSelection/Back"},
        {"Characters",
         [](Game& g) {
             EXPECT_TRUE(g.live("UI/CharacterSelection"));
             EXPECT_TRUE(g.live("UI/CharacterBanner"));
             EXPECT_FALSE(g.live("UI/MainMenu"));
         },
         "UI/CharacterSelection/Back"},
        {"Settings",
         [](Game& g) {
             EXPECT_TRUE(g.live("UI/Settings"));
             // Settings open over the menu and leave it live, unlike the course and character
             // selections, which replace it.
             EXPECT_TRUE(g.live("UI/MainMenu"));
             // Exactly one quality label may show. Counting them catches both none and several,
             // whichever level is the current one.
             int shown = 0;
             for (const char* q : {"UI/Settings/Quality/Low", "UI/Settings/Quality/Medium", "UI/Settings/Quality/High"})
                 shown += g.live(q) ? 1 : 0;
             EXPECT_EQ(shown, 1);
             EXPECT_TRUE(g.drive({{"cmd", "click"}, {"ref", "path:UI/Settings/Privacy_Choices"}})["ok"]);
             const auto calls = g.ad_calls();
             // Matched by its beginning, so whatever follows the name in the recorded call does
             // not matter. The consent withdrawal below is compared as a whole string instead.
             EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                                    [](const std::string& c) { return c.rfind("rules_apply", 0) == 0; }),
                       calls.end())
                 << "the privacy choices button asked the SDK nothing";
         },
         "UI/Settings/Back"},
        {"Race_Friend",
         [](Game& g) {
             EXPECT_TRUE(g.live("UI/GamePlay"));
             EXPECT_FALSE(g.live("UI/MainMenu"));
             // Courses are saved counting from 0, so course 1 is 0. The fallback of -1 makes a key
             // that was never written fail instead of passing as course 1.
             EXPECT_EQ(g.game.engine().keys().get(play::saved::kCurrentLevel.name, -1), 0) << "course 1 starts";
             EXPECT_TRUE(g.scene().find<play::Friend_ghost>()->armed());
         },
         "",
         [](Game& g) {
             // A friend's run of course 1, down its first straight.
             platform::SharedRun run;
             run.time_s = 20;
             // The path is a flat list with three numbers to a point: 20 passes give 60 values,
             // from (0, 1, 0) to (0, 1, 19). The cast is required, as a braced list does not
             // accept a narrowing int variable.
             for (int i = 0; i < 20; ++i) run.path.insert(run.path.end(), {0, 1, static_cast<float>(i)});
             // Stored through challenge_record, the game's own encoder, so the test does not
             // depend on the layout of the saved record.
             g.game.engine().keys().set_record(play::saved::kChallenge.name, play::Friend_ghost::challenge_record(run));
         }},
        {"More_Games", [](Game& g) { EXPECT_FALSE(g.engine->opened_last().empty()); }, ""},
        {"Rate_Us", [](Game& g) { EXPECT_FALSE(g.engine->opened_last().empty()); }, ""},
        {"Privacy_Policy", [](Game& g) { EXPECT_FALSE(g.engine->opened_last().empty()); }, ""},
        {"Withdraw_Consent",
         [](Game& g) {
             const auto calls = g.ad_calls();
             EXPECT_NE(std::find(calls.begin(), calls.end(), "revoke_consent"), calls.end());
         },
         ""},
    };
}

TEST(ShippedScenes, EveryMainMenuButtonDoesSomethingAndEveryScreenLeadsBack) {
    const std::vector<MenuCase> cases = main_menu_cases();

    // Collects what the link buttons opened over all cases. Being a set, it reaches three entries
    // only if the three links differ; two links to the same page would leave it at two.
    std::set<std::string> pages;
    std::set<std::string> named;
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.button);
        named.insert(c.button);
        // A new Game for each button, so that neither the screens nor opened_last() of one case
        // can satisfy the next.
        Game g;
        if (c.before) c.before(g);
        g.start();
        ASSERT_TRUE(g.run_until_gameplay());
        g.step(2);
        g.ad_calls();
        const json pressed = g.drive({{"cmd", "click"}, {"ref", "path:UI/MainMenu/" + c.button}});
        ASSERT_TRUE(pressed["ok"]) << pressed.dump();
        g.step(1);
        c.expect(g);
        if (!g.engine->opened_last().empty()) pages.insert(g.engine->opened_last());
        if (!c.back.empty()) {
            // At 60 frames a second this is a little over five seconds. Without the wait the
            // overlay could still lie over the back button.
            g.step(320);  // a loading overlay has gone
            ASSERT_TRUE(g.tap(c.back)["ok"]);
            g.step(1);
            EXPECT_TRUE(g.live("UI/MainMenu"));
            for (const char* p : {"UI/CourseSelection", "UI/CharacterSelection", "UI/CharacterBanner", "UI/Settings"})
                EXPECT_FALSE(g.live(p)) << p;
            // Back on the menu, the menu's music plays and no other.
            auto* sounds = g.scene().find<play::SoundsManager>();
            EXPECT_TRUE(sounds->MainMenu_s->is_playing());
            EXPECT_TRUE(sounds->Button_s->is_playing());
            EXPECT_FALSE(sounds->levelSelection_s->is_playing());
            EXPECT_FALSE(sounds->Player_selection_s->is_playing());
        }
    }
    EXPECT_EQ(pages.size(), 3u) << "the three links open three different pages";

    // No main-menu button is left out of the table (the offer button belongs to the ads).
    Game g;
    g.start();
    ASSERT_TRUE(g.run_until_gameplay());
    // Goes from the scene to the table, the reverse of the loop above: a button added to the menu
    // fails here until it gets a case. Only direct children are looked at, and children without a
    // button are passed over.
    for (SceneObject* child : g.at("UI/MainMenu")->children()) {
        if (child->get<platform::Button>() && child->name() != "Offer") {
            EXPECT_TRUE(named.count(child->name())) << child->name() << " has no case";
        }
    }

    // The back key asks before quitting; cancel returns, confirm quits.
    g.step(2);
    ASSERT_TRUE(g.drive({{"cmd", "key"}, {"key", "escape"}})["ok"]);
    g.step(1);
    EXPECT_TRUE(g.live("UI/Exit"));
    EXPECT_FALSE(g.live("UI/MainMenu"));
    ASSERT_TRUE(g.drive({{"cmd", "click"}, {"ref", "path:UI/Exit/Cancel"}})["ok"]);
    EXPECT_TRUE(g.live("UI/MainMenu"));
    EXPECT_FALSE(g.live("UI/Exit"));
    // Cancel must leave the game running. The flag is read before the second round, because
    // confirm is expected to set it and nothing here clears it.
    EXPECT_FALSE(g.engine->quit_requested());
    g.drive({{"cmd", "key"}, {"key", "escape"}});
    g.step(1);
    ASSERT_TRUE(g.drive({{"cmd", "click"}, {"ref", "path:UI/Exit/Confirm"}})["ok"]);
    EXPECT_TRUE(g.engine->quit_requested());
}

// One Game walks through the whole sequence, so each part depends on the one before: the win on
// course 1 opens the card that the loss on course 2 then uses. Moving a block means redoing the
// steps that lead to it.
TEST(ShippedScenes, PauseWinLoseAndHomeLeadWhereTheyShould) {
    Game g;
    g.start();
    ASSERT_TRUE(g.run_until_gameplay());
    g.step(2);
    auto click = [&](const std::string& path) {
        const json r = g.tap(path);
        EXPECT_TRUE(r["ok"]) << path << ": " << r.dump();
    };
    // Reports a result straight to the game manager, so no course has to be run to its finish or
    // to a fall.
    auto call = [&](const char* op) { EXPECT_TRUE(g.drive({{"cmd", "call"}, {"ref", "GameManager_AR"}, {"op", op}})["ok"]) << op; };
    auto time_scale = [&] { return g.scene().clock().time_scale; };

    click("UI/MainMenu/Play");
    g.step(320);
    click("UI/CourseSelection/Card_1");
    // Short of the overlay's full time: the course is already live and the stage hidden while
    // loading still shows. Only after the longer wait below is the skip button pressed.
    g.step(60);
    EXPECT_TRUE(g.live("Courses/Course_1"));
    EXPECT_TRUE(g.live("UI/Skip"));
    EXPECT_FALSE(g.live("Stage"));
    g.step(260);  // the loading overlay has gone
    click("UI/Skip");
    g.step(30);
    EXPECT_TRUE(g.live("UI/GamePlay/Pause"));

    click("UI/GamePlay/Pause");
    EXPECT_TRUE(g.live("UI/Pause"));
    // A scale of 0 stops game time while paused, and resume must put back exactly 1. Both values
    // are exact in a float, so plain equality is enough.
    EXPECT_EQ(time_scale(), 0.0f);
    click("UI/Pause/Resume");
    EXPECT_FALSE(g.live("UI/Pause"));
    EXPECT_EQ(time_scale(), 1.0f);

    // A win (as the finish line reports it) opens course 2; next leads to its card.
    call("Level_win_panel_fun");
    g.step(200);
    EXPECT_TRUE(g.live("UI/Win"));
    // The saved number counts courses from 0 like the current level: 1 stands for course 2. The
    // cards checked below agree, with Card_2 open and Card_3 still locked.
    EXPECT_EQ(g.engine->keys().get(play::saved::kUnlockedLevels.name, 0), 1);
    click("UI/Win/Next");
    g.step(140);
    EXPECT_TRUE(g.live("UI/CourseSelection"));
    EXPECT_FALSE(g.live("UI/MainMenu"));
    EXPECT_FALSE(g.live("Courses/Course_1"));
    // An open card has two signs that must change together: the button reacts and its lock is
    // hidden. Card_3 is checked the other way round to show that one win opens one course and not
    // the rest.
    EXPECT_TRUE(g.at("UI/CourseSelection/Card_2")->get<platform::Button>()->interactable);
    EXPECT_FALSE(g.live("UI/CourseSelection/Card_2/Lock"));
    EXPECT_FALSE(g.at("UI/CourseSelection/Card_3")->get<platform::Button>()->interactable);
    EXPECT_TRUE(g.live("UI/CourseSelection/Card_3/Lock"));

    // A loss on course 2; retry starts it again from its intro.
    g.step(320);
    click("UI/CourseSelection/Card_2");
    g.step(60);
    EXPECT_TRUE(g.live("Courses/Course_2"));
    g.step(260);  // the loading overlay has gone
    call("Level_Lose_panel_fun");
    g.step(70);
    EXPECT_TRUE(g.live("UI/Lose"));
    click("UI/Lose/Retry");
    g.step(2);
    EXPECT_FALSE(g.live("UI/Lose"));
    EXPECT_TRUE(g.live("Courses/Course_2"));
    // The skip button belongs to the intro, so seeing it again shows that retry went back to the
    // start of the course and did not merely close the panel.
    EXPECT_TRUE(g.live("UI/Skip"));

    // Home from the pause panel: back on the menu with the stage, no course shown.
    g.step(320);  // the loading overlay has gone
    click("UI/Skip");
    click("UI/GamePlay/Pause");
    click("UI/Pause/Home");
    g.step(2);
    // Home is pressed while the game is paused at scale 0, so it has to restore the scale itself;
    // otherwise the menu would come up with game time standing still.
    EXPECT_EQ(time_scale(), 1.0f);
    EXPECT_TRUE(g.live("UI/MainMenu"));
    EXPECT_TRUE(g.live("Stage/StageCamera"));
    for (const char* hidden : {"UI/GamePlay", "UI/Pause", "PlayerCamera", "Courses/Course_2", "Characters/Runner_0"})
        EXPECT_FALSE(g.live(hidden)) << hidden;
    EXPECT_EQ(g.scene().tagged("Racer").size(), 0u);
}

// The back key is the front-most screen's way back: in a course it pauses, on
// the pause panel it resumes, on a result panel it goes home, and it never
// also reaches what lies under that screen (a pause and its ad under a result
// panel, the quit panel under the menu it just opened). A result panel's home
// and next close the panel they are on.
TEST(ShippedScenes, BackKeyAndResultPanelsLeaveTheScreenTheyAreOn) {
    Game g;
    g.start();
    ASSERT_TRUE(g.run_until_gameplay());
    g.step(2);
    auto click = [&](const std::string& path) {
        const json r = g.tap(path);
        EXPECT_TRUE(r["ok"]) << path << ": " << r.dump();
    };
    // The key is followed by one frame because the game reacts to it while stepping. Checks placed
    // after this call therefore see the result of exactly one press.
    auto back = [&] {
        EXPECT_TRUE(g.drive({{"cmd", "key"}, {"key", "escape"}})["ok"]);
        g.step(1);
    };
    // Has to begin at the main menu, because its first click is on Play. It ends in the running
    // course with the intro skipped and no overlay left, which is the state every round below
    // starts from.
    auto start_course_1 = [&] {
        g.step(320);  // a loading overlay over the menu has gone
        click("UI/MainMenu/Play");
        g.step(320);
        click("UI/CourseSelection/Card_1");
        g.step(320);  // the loading overlay has gone
        click("UI/Skip");
        g.step(320);  // the loading overlay has gone
    };
    start_course_1();
    back();
    EXPECT_TRUE(g.live("UI/Pause"));
    EXPECT_EQ(g.scene().clock().time_scale, 0.0f);
    back();
    EXPECT_FALSE(g.live("UI/Pause"));
    EXPECT_EQ(g.scene().clock().time_scale, 1.0f);

    // One way off a result panel: `result` is the operation that reports the outcome, `panel` the
    // screen it must bring up, and `lands_on` the screen that must be live afterwards.
    struct Case {
        const char* result;
        const char* panel;
        const char* button;  // nullptr: the back key
        const char* lands_on;
    };
    const Case cases[] = {
        {"Level_win_panel_fun", "UI/Win", nullptr, "UI/MainMenu"},
        {"Level_Lose_panel_fun", "UI/Lose", nullptr, "UI/MainMenu"},
        {"Level_Lose_panel_fun", "UI/Lose", "UI/Lose/Home", "UI/MainMenu"},
        {"Level_win_panel_fun", "UI/Win", "UI/Win/Home", "UI/MainMenu"},
        {"Level_win_panel_fun", "UI/Win", "UI/Win/Next", "UI/CourseSelection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " by " + (c.button ? c.button : "the back key"));
        // The first round uses the course already running from the pause check. Later rounds find
        // the game back on the menu and start again. The row that lands on the course selection
        // stands last, since start_course_1 could not begin from there.
        if (!g.live("UI/GamePlay")) start_course_1();
        EXPECT_TRUE(g.drive({{"cmd", "call"}, {"ref", "GameManager_AR"}, {"op", c.result}})["ok"]);
        // Long enough for either panel; the ASSERT that follows stops the test if it did not
        // appear, as the way off it would then mean nothing.
        g.step(200);
        ASSERT_TRUE(g.live(c.panel));
        if (c.button) click(c.button);
        else back();
        // Looked at directly after the press, before the longer wait, so that a second screen
        // opened by the same press is caught even if it would go away later.
        EXPECT_FALSE(g.live("UI/Pause")) << "a pause was stacked on the result panel";
        EXPECT_FALSE(g.live("UI/Exit")) << "the back key also opened the quit panel";
        g.step(140);
        EXPECT_FALSE(g.live(c.panel)) << "the result panel stayed over the menus";
        EXPECT_TRUE(g.live(c.lands_on));
        // Also what the next round relies on, since all rounds share one Game and one clock.
        EXPECT_EQ(g.scene().clock().time_scale, 1.0f);
    }
}

TEST(ShippedScenes, TheCourseCameraFollowsTheChosenRunnerAndItsRagdoll) {
    Game g;
    // Saved before start() so the game loads with this choice. Characters count from 0, so 2 means
    // Runner_2. Picking one other than the first shows that the camera follows the choice and not
    // simply the first runner.
    g.engine->keys().set(play::saved::kCurrentPlayer.name, 2);
    g.start();
    ASSERT_TRUE(g.run_until_gameplay());
    g.step(2);
    ASSERT_TRUE(g.drive({{"cmd", "click"}, {"handler", "MainMenu_manager.Play_fun"}})["ok"]);
    g.step(320);  // the loading overlay hides itself
    // The same call Card_1 is bound to, with its argument of 1 for course 1.
    ASSERT_TRUE(g.drive({{"cmd", "click"}, {"handler", "Level_manager.Level_selection_fun"}, {"arg", 1}})["ok"]);
    g.step(320);
    ASSERT_TRUE(g.drive({{"cmd", "click"}, {"ref", "path:UI/Skip"}})["ok"]);
    g.step(30);
    EXPECT_TRUE(g.live("Characters/Runner_2"));
    EXPECT_TRUE(g.live("UI/GamePlay/Mobile_controls"));
    EXPECT_TRUE(g.live("PlayerCamera"));
    auto distance = [&](const std::string& to) {
        return platform::length(g.at("PlayerCamera")->position() - g.at(to)->position());
    };
    auto* follow = g.at("PlayerCamera")->get<platform::FollowCamera>();
    ASSERT_TRUE(follow);
    // Two separate facts: the camera has the right object as its target, and it really is near it.
    // Either could hold without the other, for example with the target set but the camera left
    // behind at the stage.
    EXPECT_EQ(follow->followed(), g.at("Characters/Runner_2"));
    EXPECT_LT(distance("Characters/Runner_2"), 9.0f);

    // Knocked over: the camera stays with the ragdoll as it flies.
    ASSERT_TRUE(g.drive({{"cmd", "call"}, {"ref", "GameManager_AR"}, {"op", "Player_fall_funtion"}})["ok"]);
    g.step(60);
    EXPECT_FALSE(g.live("Characters/Runner_2"));
    EXPECT_TRUE(g.live("Characters/Runner_2_Ragdoll"));
    // The target must change along with the swap. The runner is no longer live at this point, so a
    // camera still tied to it would lose the ragdoll as it flies off.
    EXPECT_EQ(follow->followed(), g.at("Characters/Runner_2_Ragdoll"));
    EXPECT_LT(distance("Characters/Runner_2_Ragdoll"), 9.0f);
    // Together with the 60 frames before, about three seconds after the fall. By then the runner
    // must be live again and be the camera's target once more, which shows that the swap is undone
    // on both sides.
    g.step(120);
    EXPECT_TRUE(g.live("Characters/Runner_2"));
    EXPECT_EQ(follow->followed(), g.at("Characters/Runner_2"));
}

}  // namespace
