// The game manager's set-up: its description (fields and operations by
// name), the one-per-scene rule, the developer fall key and the racer spawn
// points by course number. Its flows are in the files beside this one:
// GameManager_AR_result.cpp (win and lose), GameManager_AR_buttons.cpp
// (pause, resume, retry, home, next), GameManager_AR_sounds.cpp,
// GameManager_AR_hazards.cpp (capsules and hazard colliders) and
// GameManager_AR_fall.cpp (fall and recovery).
#include "play/GameManager_AR.h"

#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"

namespace play {

platform::Ref<GameManager_AR> GameManager_AR::_instance;

// The strings given here are the names that by-name calls use, so "next" and "Player_fall_Cortine"
// must stay the same as in the invoke, start_routine and stop_routine calls below.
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
    // Sound_Play is overloaded, so the cast is needed to pick the integer form; the bare member
    // name would be ambiguous.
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

// Takes a course number, not an index: a caller holding index 0 passes 1 and gets
// Racer_spawner_points1, and index 9 becomes 10. Both 0 and 11 give nullptr, which the caller must
// check. The result points at the member itself, so it must not be kept longer than this manager.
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

}  // namespace play
