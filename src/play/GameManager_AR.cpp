#include "play/GameManager_AR.h"

#include <iterator>
#include <string>

#include "platform/character/animator.h"
#include "platform/physics/collider.h"
#include "platform/core/input.h"
#include "platform/navigation/nav_agent.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "play/Level_manager.h"
#include "play/Race_tracker.h"
#include "play/SoundsManager.h"
#include "play/player_body.h"
#include "play/saved_key_names.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;

platform::Ref<GameManager_AR> GameManager_AR::_instance;

namespace {

// Every fall step raises the swapped-in body by this much on its local y axis,
// so that it never starts inside the ground.
constexpr float kSwapLift = 0.1f;
constexpr float kKnockedSeconds = 0.1f;  // ragdoll holds the pose, then goes limp
constexpr float kLimpSeconds = 2.0f;     // limp, then the character stands up
constexpr float kWinPanelDelay = 3.0f;
constexpr float kLosePanelDelay = 1.0f;
constexpr float kNextDelay = 2.0f;  // "next": course selection after home

}  // namespace

void GameManager_AR::describe(platform::Describer<GameManager_AR>& d) {
    using G = GameManager_AR;
    d.field("isfailed", &G::isfailed);
    d.field("MainMenu_panel", &G::MainMenu_panel);
    d.field("Player_slection_panel", &G::Player_slection_panel);
    d.field("Player_slection_sprite", &G::Player_slection_sprite);
    d.field("level_slection_panel", &G::level_slection_panel);
    d.field("GamePlay_panel", &G::GamePlay_panel);
    d.field("Setting_panel", &G::Setting_panel);
    d.field("Player_Controls", &G::Player_Controls);
    d.field("Level_Pasue_panel", &G::Level_Pasue_panel);
    d.field("Level_win_Panel", &G::Level_win_Panel);
    d.field("Level_lose_panel", &G::Level_lose_panel);
    d.field("Loading_panel", &G::Loading_panel);
    d.field("PlayerSlection_obj", &G::PlayerSlection_obj);
    d.field("Mobile_controls", &G::Mobile_controls);
    d.field("Skip_btn", &G::Skip_btn);
    d.field("Players", &G::Players).indexed_by("character");
    d.field("Levels_targets", &G::Levels_targets).indexed_by("course");
    d.field("Player_camera", &G::Player_camera);
    d.field("Player_level_Spawners", &G::Player_level_Spawners).indexed_by("course");
    d.field("Racer_spawner_points1", &G::Racer_spawner_points1).indexed_with("racer");
    d.field("Racer_spawner_points2", &G::Racer_spawner_points2).indexed_with("racer");
    d.field("Racer_spawner_points3", &G::Racer_spawner_points3).indexed_with("racer");
    d.field("Racer_spawner_points4", &G::Racer_spawner_points4).indexed_with("racer");
    d.field("Racer_spawner_points5", &G::Racer_spawner_points5).indexed_with("racer");
    d.field("Racer_spawner_points6", &G::Racer_spawner_points6).indexed_with("racer");
    d.field("Racer_spawner_points7", &G::Racer_spawner_points7).indexed_with("racer");
    d.field("Racer_spawner_points8", &G::Racer_spawner_points8).indexed_with("racer");
    d.field("Racer_spawner_points9", &G::Racer_spawner_points9).indexed_with("racer");
    d.field("Racer_spawner_points10", &G::Racer_spawner_points10).indexed_with("racer");
    d.field("Racer_No", &G::Racer_No);
    d.field("Racer1_grounp", &G::Racer1_grounp).indexed_with("racer");
    d.field("Racer2_group", &G::Racer2_group).indexed_with("racer");
    d.field("Racer3_group", &G::Racer3_group).indexed_with("racer");
    d.field("Level_ani_cams", &G::Level_ani_cams).indexed_by("course");
    d.field("Win_camera", &G::Win_camera).indexed_by("course");
    d.field("Win_Particles", &G::Win_Particles).indexed_by("course");
    d.field("Box_collider", &G::Box_collider);
    d.field("SpherCollider", &G::SpherCollider);

    d.op("Level_win_panel_fun", &G::Level_win_panel_fun);
    d.op("Level_Lose_panel_fun", &G::Level_Lose_panel_fun);
    d.op("Pasue_fun", &G::Pasue_fun);
    d.op("Resume_fun", &G::Resume_fun);
    d.op("Retry_fun", &G::Retry_fun);
    d.op("Home_fun", &G::Home_fun);
    d.op("Next_fun", &G::Next_fun);
    d.op("Back_ad", &G::Back_ad);
    d.op("next", &G::next);
    d.op("Sound_Play", static_cast<void (G::*)(int)>(&G::Sound_Play));
    d.op("Stop_All_sounds", &G::Stop_All_sounds);
    d.op("Destory_all_Colons", &G::Destory_all_Colons);
    d.op("Reset_collider_here", &G::Reset_collider_here);
    d.op("Player_fall_funtion", &G::Player_fall_funtion);
    d.op("Player_RagDoll_Replace_fun", &G::Player_RagDoll_Replace_fun);
    d.op("Player_RagDoll_Replace_fun2", &G::Player_RagDoll_Replace_fun2);
    // Gernic_wait takes an object and a time: it does not fit a by-name call,
    // so the result flows start it directly.
    d.routine("Player_fall_Cortine", &G::Player_fall_Cortine);
}

// ---------------------------------------------------------------- lifecycle

void GameManager_AR::on_created() {
    // One game manager per scene: a second one removes its own object and
    // leaves the instance naming the first.
    if (GameManager_AR* current = _instance.get(); current && current != this) {
        scene().destroy(object());
        return;
    }
    _instance = this;
}

void GameManager_AR::on_frame(float) {
    // Developer key: a fall without the hit sound, next to any running one.
    const platform::Input* input = services().input;
    if (input && input->key_went_down("i")) start_routine(Player_fall_Cortine());
}

const GameManager_AR::Objects* GameManager_AR::racer_spawn_points(int course_number) const {
    switch (course_number) {
        case 1: return &Racer_spawner_points1;
        case 2: return &Racer_spawner_points2;
        case 3: return &Racer_spawner_points3;
        case 4: return &Racer_spawner_points4;
        case 5: return &Racer_spawner_points5;
        case 6: return &Racer_spawner_points6;
        case 7: return &Racer_spawner_points7;
        case 8: return &Racer_spawner_points8;
        case 9: return &Racer_spawner_points9;
        case 10: return &Racer_spawner_points10;
        default: return nullptr;
    }
}

// ---------------------------------------------------------------- results

void GameManager_AR::Level_win_panel_fun() {
    play_sound(*this, &SoundsManager::Button_s);
    Stop_All_sounds();
    play_sound(*this, &SoundsManager::win_s);
    // Course selection redraws its cards on its next tick, after the rise below.
    if (Level_manager* levels = scene().find<Level_manager>()) levels->isRefresh = true;
    debug_log(*this, std::to_string(saved_key(*this, saved::kUnlockedLevels)) + "ss" +
                         std::to_string(saved_key(*this, saved::kCurrentLevel)));
    // Winning the highest open course opens the next one; 10 means all are open.
    // Only a course index opens anything: a damaged "Current_Level" (any
    // number, up to the ends of the integer range) is reported and the counter
    // left as it is.
    const int unlocked = saved_key(*this, saved::kUnlockedLevels);
    const int current = saved_key(*this, saved::kCurrentLevel);
    if (unlocked == current) {
        if (current >= 0 && current < kCourses) {
            save_key(*this, saved::kUnlockedLevels, unlocked + 1);
            debug_log(*this, "call" + std::to_string(saved_key(*this, saved::kUnlockedLevels)));
        } else {
            debug_log(*this, std::string(saved::kCurrentLevel.name) + " " + std::to_string(current) + " is not a course index (there are " +
                                 std::to_string(kCourses) + "); the win opens no course");
        }
    }
    set_shown(*this, Mobile_controls, "Mobile_controls", false);
    start_routine(Gernic_wait(Level_win_Panel, kWinPanelDelay), "Gernic_wait");
}

void GameManager_AR::Level_Lose_panel_fun() {
    if (auto* tracker = scene().find<Race_tracker>()) tracker->race_lost();
    play_sound(*this, &SoundsManager::Button_s);
    Stop_All_sounds();
    play_sound(*this, &SoundsManager::lose_s);
    set_shown(*this, Mobile_controls, "Mobile_controls", false);
    start_routine(Gernic_wait(Level_lose_panel, kLosePanelDelay), "Gernic_wait");
}

platform::Routine GameManager_AR::Gernic_wait(ObjectRef a, float t) {
    co_await platform::wait_seconds(t);
    if (SceneObject* panel = a.get()) {
        panel->set_active(true);
    } else {
        report_wiring_fault(*this, "the result panel is not set");
    }
    ask_for_interstitial();
}

// ---------------------------------------------------------------- buttons

void GameManager_AR::Pasue_fun() {
    play_sound(*this, &SoundsManager::Button_s);
    set_shown(*this, Level_Pasue_panel, "Level_Pasue_panel", true);
    ask_for_interstitial();
    scene().clock().time_scale = 0.0f;
}

void GameManager_AR::Resume_fun() {
    play_sound(*this, &SoundsManager::Button_s);
    scene().clock().time_scale = 1.0f;
    set_shown(*this, Level_Pasue_panel, "Level_Pasue_panel", false);
}

void GameManager_AR::Retry_fun() {
    play_sound(*this, &SoundsManager::Button_s);
    Destory_all_Colons();
    scene().clock().time_scale = 1.0f;
    hide_win_show();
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
    invoke("next", kNextDelay);
}

void GameManager_AR::Back_ad() { ask_for_interstitial(); }

void GameManager_AR::next() {
    GameManager_AR* gm = instance();
    if (!gm) return;
    set_shown(*gm, gm->level_slection_panel, "level_slection_panel", true);
    set_shown(*gm, gm->MainMenu_panel, "MainMenu_panel", false);
}

void GameManager_AR::Sound_Play(platform::AudioSource* a) {
    if (a) a->play();
}

void GameManager_AR::Sound_Play(int which) {
    using Source = platform::Ref<platform::AudioSource> SoundsManager::*;
    static constexpr Source kInOrder[] = {&SoundsManager::Button_s,   &SoundsManager::MainMenu_s,
                                          &SoundsManager::levelSelection_s, &SoundsManager::Player_selection_s,
                                          &SoundsManager::GamePlay_s, &SoundsManager::win_s,
                                          &SoundsManager::lose_s,     &SoundsManager::hit_s};
    if (which < 0 || which >= static_cast<int>(std::size(kInOrder))) {
        report_wiring_fault(*this, "Sound_Play has no sound " + std::to_string(which) + " (there are 8)");
        return;
    }
    SoundsManager* sounds = scene().find<SoundsManager>();
    if (!sounds) {
        report_wiring_fault(*this, "no SoundsManager in the scene");
        return;
    }
    Sound_Play((sounds->*kInOrder[which]).get());
}

void GameManager_AR::Stop_All_sounds() {
    // Only the four music tracks; click, jingles and hit play out.
    using Source = platform::Ref<platform::AudioSource> SoundsManager::*;
    for (Source music : {&SoundsManager::MainMenu_s, &SoundsManager::levelSelection_s,
                         &SoundsManager::Player_selection_s, &SoundsManager::GamePlay_s}) {
        if (SoundsManager* sounds = scene().find<SoundsManager>()) {
            if (platform::AudioSource* source = (sounds->*music).get()) source->stop();
        }
    }
}

void GameManager_AR::Destory_all_Colons() {
    for (SceneObject* capsule : scene().tagged("Capsule")) scene().destroy(*capsule);
}

void GameManager_AR::Reset_collider_here() {
    for (std::size_t i = 0; i < Box_collider.size(); ++i) {
        SceneObject* o = wired_entry(*this, Box_collider, static_cast<int>(i), "Box_collider");
        if (!o) continue;
        if (auto* box = o->get<platform::BoxCollider>()) {
            box->set_enabled(true);
        } else {
            report_wiring_fault(*this, "Box_collider[" + std::to_string(i) + "] '" + o->path() + "' has no box collider");
        }
    }
    for (std::size_t i = 0; i < SpherCollider.size(); ++i) {
        SceneObject* o = wired_entry(*this, SpherCollider, static_cast<int>(i), "SpherCollider");
        if (!o) continue;
        if (auto* sphere = o->get<platform::SphereCollider>()) {
            sphere->set_enabled(true);
        } else {
            report_wiring_fault(*this,
                                "SpherCollider[" + std::to_string(i) + "] '" + o->path() + "' has no sphere collider");
        }
    }
}

// ---------------------------------------------------------------- fall

void GameManager_AR::Player_fall_funtion() {
    play_sound(*this, &SoundsManager::hit_s);
    // A new hit always starts the fall from its first step.
    stop_routine("Player_fall_Cortine");
    start_routine("Player_fall_Cortine");
}

platform::Routine GameManager_AR::Player_fall_Cortine() {
    Player_RagDoll_Replace_fun();
    co_await platform::wait_seconds(kKnockedSeconds);
    if (SceneObject* ragdoll = player_body(this, BodyLookup::Reported).ragdoll())
        set_animator(*ragdoll, "RagDoll_Prefab", false);
    co_await platform::wait_seconds(kLimpSeconds);
    Player_RagDoll_Replace_fun2();
}

void GameManager_AR::Player_RagDoll_Replace_fun() {
    const PlayerBody body = player_body(this, BodyLookup::Reported);
    SceneObject* character = body.character();
    SceneObject* ragdoll = body.ragdoll();
    // Without both halves of the swap the character is left standing.
    if (!character || !ragdoll) return;
    set_animator(*ragdoll, "RagDoll_Prefab", true);
    const platform::Vec3 at = character->local_position();
    ragdoll->set_local_position(at + platform::Vec3{0, kSwapLift, 0});
    character->set_active(false);
    ragdoll->set_active(true);
}

void GameManager_AR::Player_RagDoll_Replace_fun2() {
    const PlayerBody body = player_body(this, BodyLookup::Reported);
    SceneObject* character = body.character();
    SceneObject* ragdoll = body.ragdoll();
    if (!character || !ragdoll) return;
    set_animator(*ragdoll, "RagDoll_Prefab", true);
    const platform::Vec3 at = ragdoll->local_position();
    ragdoll->set_active(false);
    character->set_local_position(at + platform::Vec3{0, kSwapLift, 0});
    character->set_active(true);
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
            if (!clear_targets) continue;
            if (auto* agent = racer->get<platform::NavAgent>()) {
                agent->clear_target();
            } else {
                report_wiring_fault(*this, std::string(field) + "[" + std::to_string(i) + "] has no racer controller");
            }
        }
    }
}

void GameManager_AR::hide_win_show() {
    set_entry_shown(*this, Win_camera, saved_key(*this, saved::kCurrentLevel), "Win_camera", false);
    set_entry_shown(*this, Win_Particles, saved_key(*this, saved::kCurrentLevel), "Win_Particles", false);
}

void GameManager_AR::set_animator(SceneObject& object, const char* field, bool on) {
    if (auto* animator = object.get<platform::Animator>()) {
        animator->set_enabled(on);
    } else {
        report_wiring_fault(*this, std::string(field) + " '" + object.path() + "' has no animator");
    }
}

}  // namespace play
