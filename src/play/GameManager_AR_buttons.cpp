// The buttons of the in-course panel and of the pause, win and lose panels:
// pause, resume, retry, home, next and the ad on a back button.
#include "play/GameManager_AR.h"

#include <string>
#include <utility>

#include "platform/core/scene.h"
#include "platform/navigation/nav_agent.h"
#include "play/Level_manager.h"
#include "play/SoundsManager.h"
#include "play/saved_key_names.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;

namespace {

// Seconds the main menu stays up after Next_fun before next() replaces it with course selection.
constexpr float kNextDelay = 2.0f;  // "next": course selection after home

}  // namespace

void GameManager_AR::Pasue_fun() {
    play_sound(*this, &SoundsManager::Button_s);
    set_shown(*this, Level_Pasue_panel, "Level_Pasue_panel", true);
    ask_for_interstitial();
    // The clock stays at 0 until Resume_fun, Retry_fun, Home_fun or Next_fun sets it back to 1; a
    // new way out of the pause panel must do the same.
    scene().clock().time_scale = 0.0f;
}

void GameManager_AR::Resume_fun() {
    play_sound(*this, &SoundsManager::Button_s);
    scene().clock().time_scale = 1.0f;
    set_shown(*this, Level_Pasue_panel, "Level_Pasue_panel", false);
}

// Restarts the course in place: clears what the last run left, hides the course root, the
// characters and the racers, then shows the root and passes the saved course index to OnLevel_fun.
void GameManager_AR::Retry_fun() {
    play_sound(*this, &SoundsManager::Button_s);
    Destory_all_Colons();
    scene().clock().time_scale = 1.0f;
    hide_win_show();
    // Hidden first so that the showing further down is a real change from hidden to shown; a root
    // still on show would not be activated again.
    if (Level_manager* levels = scene().find<Level_manager>())
        set_entry_shown(*levels, levels->Levels, saved_key(*this, saved::kCurrentLevel), "Levels", false);
    hide_all(Players, "Players");
    hide_racer_groups(false);
    // Showing the course root again re-runs its spawner's activation, which
    // clears isfailed and re-arms the listed hazards.
    if (Level_manager* levels = scene().find<Level_manager>())
        set_entry_shown(*levels, levels->Levels, saved_key(*this, saved::kCurrentLevel), "Levels", true);
    if (Level_manager* levels = scene().find<Level_manager>()) {
        levels->OnLevel_fun(saved_key(*this, saved::kCurrentLevel));
    } else {
        report_wiring_fault(*this, "no Level_manager in the scene; the course is not restarted");
    }
}

void GameManager_AR::Home_fun() {
    Destory_all_Colons();
    // Must come before MainMenu_s is started, because the main menu track is one of those this
    // call stops.
    Stop_All_sounds();
    play_sound(*this, &SoundsManager::Button_s);
    play_sound(*this, &SoundsManager::MainMenu_s);
    ask_for_interstitial();
    scene().clock().time_scale = 1.0f;
    set_shown(*this, Loading_panel, "Loading_panel", true);
    set_shown(*this, MainMenu_panel, "MainMenu_panel", true);
    set_shown(*this, GamePlay_panel, "GamePlay_panel", false);
    set_shown(*this, Player_camera, "Player_camera", false);
    set_shown(*this, PlayerSlection_obj, "PlayerSlection_obj", true);
    set_shown(*this, Level_Pasue_panel, "Level_Pasue_panel", false);
    set_shown(*this, Mobile_controls, "Mobile_controls", false);
    hide_win_show();
    hide_all(Players, "Players");
    // The Level_manager sits on this object; home takes it from here.
    if (Level_manager* levels = object().get<Level_manager>()) {
        // Hides every course rather than just the one in "Current_Level", so the outcome does not
        // depend on the saved number.
        for (std::size_t i = 0; i < levels->Levels.size(); ++i)
            set_entry_shown(*levels, levels->Levels, static_cast<int>(i), "Levels", false);
    } else {
        report_wiring_fault(*this, "no Level_manager on this object; the courses stay as they are");
    }
    hide_racer_groups(true);
}

void GameManager_AR::Next_fun() {
    play_sound(*this, &SoundsManager::Button_s);
    Destory_all_Colons();
    scene().clock().time_scale = 1.0f;
    hide_all(Players, "Players");
    hide_racer_groups(false);
    hide_win_show();
    Home_fun();
    // The call goes by name, so the text must match the operation registered in describe().
    // Home_fun has already shown the main menu, which next() hides later.
    invoke("next", kNextDelay);
}

void GameManager_AR::Back_ad() { ask_for_interstitial(); }

// Works on the current instance rather than on this object, and does nothing if there is none when
// the delay ends.
void GameManager_AR::next() {
    GameManager_AR* gm = instance();
    if (!gm) return;
    set_shown(*gm, gm->level_slection_panel, "level_slection_panel", true);
    set_shown(*gm, gm->MainMenu_panel, "MainMenu_panel", false);
}

// ---------------------------------------------------------------- helpers

void GameManager_AR::hide_all(const Objects& objects, const char* field) {
    for (std::size_t i = 0; i < objects.size(); ++i) set_entry_shown(*this, objects, static_cast<int>(i), field, false);
}

void GameManager_AR::hide_racer_groups(bool clear_targets) {
    const std::pair<const Objects*, const char*> groups[] = {
        {&Racer1_grounp, "Racer1_grounp"}, {&Racer2_group, "Racer2_group"}, {&Racer3_group, "Racer3_group"}};
    for (const auto& [group, field] : groups) {
        for (std::size_t i = 0; i < group->size(); ++i) {
            SceneObject* racer = wired_entry(*this, *group, static_cast<int>(i), field);
            if (!racer) continue;
            racer->set_active(false);
            // With false a racer is only hidden: its controller is not looked up, so a missing one
            // goes unreported.
            if (!clear_targets) continue;
            if (auto* agent = racer->get<platform::NavAgent>()) {
                agent->clear_target();
            } else {
                // For the first racer of the second group this reads "Racer2_group[0] has no racer
                // controller"; that racer is already hidden and the loop goes on.
                report_wiring_fault(*this, std::string(field) + "[" + std::to_string(i) + "] has no racer controller");
            }
        }
    }
}

// Both arrays go by course index, so a saved 3 hides Win_camera[3] and Win_Particles[3], the show
// of course number 4. The key must still name the course being left.
void GameManager_AR::hide_win_show() {
    set_entry_shown(*this, Win_camera, saved_key(*this, saved::kCurrentLevel), "Win_camera", false);
    set_entry_shown(*this, Win_Particles, saved_key(*this, saved::kCurrentLevel), "Win_Particles", false);
}

}  // namespace play
