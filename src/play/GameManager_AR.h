// The scene's single game manager: the hub of the scene wiring (panels,
// characters, racers, spawn points and cameras by course index, character
// number or racer slot) and the owner of the result, pause and fall flows.
// The definitions are split by flow across GameManager_AR*.cpp.
#pragma once

#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace play {

class GameManager_AR : public platform::Component {
public:
    using ObjectRef = platform::ObjectRef;
    using Objects = std::vector<platform::ObjectRef>;

    // The game's courses: course indexes 0 to 9, course and card numbers 1 to
    // 10; "Unlocked_levels" = 10 opens them all.
    static constexpr int kCourses = 10;

    bool isfailed = false;
    ObjectRef MainMenu_panel;
    ObjectRef Player_slection_panel;
    ObjectRef Player_slection_sprite;
    ObjectRef level_slection_panel;
    ObjectRef GamePlay_panel;
    ObjectRef Setting_panel;
    ObjectRef Player_Controls;
    ObjectRef Level_Pasue_panel;
    ObjectRef Level_win_Panel;
    ObjectRef Level_lose_panel;
    ObjectRef Loading_panel;
    ObjectRef PlayerSlection_obj;
    ObjectRef Mobile_controls;
    ObjectRef Skip_btn;
    Objects Players;                  // by character number
    Objects Levels_targets;           // by course index
    ObjectRef Player_camera;
    Objects Player_level_Spawners;    // by course index
    Objects Racer_spawner_points1;    // by racer slot, one array per course number
    Objects Racer_spawner_points2;
    Objects Racer_spawner_points3;
    Objects Racer_spawner_points4;
    Objects Racer_spawner_points5;
    Objects Racer_spawner_points6;
    Objects Racer_spawner_points7;
    Objects Racer_spawner_points8;
    Objects Racer_spawner_points9;
    Objects Racer_spawner_points10;
    int Racer_No = 0;
    Objects Racer1_grounp;            // by racer slot
    Objects Racer2_group;
    Objects Racer3_group;
    Objects Level_ani_cams;           // by course index
    Objects Win_camera;               // by course index
    Objects Win_Particles;            // by course index
    Objects Box_collider;             // box-trigger hazards re-armed at course start
    Objects SpherCollider;            // ball hazards re-armed at course start

    // The current game manager (empty before one is created and after it is gone).
    static GameManager_AR* instance() { return _instance.get(); }

    // Result and pause flows.
    void Level_win_panel_fun();
    void Level_Lose_panel_fun();
    platform::Routine Gernic_wait(ObjectRef a, float t);
    void Pasue_fun();
    void Resume_fun();
    void Retry_fun();
    void Home_fun();
    void Next_fun();
    void Back_ad();
    void next();
    void Sound_Play(platform::AudioSource* a);
    // The same for a button, which can only pass an integer: the source of the
    // scene's SoundsManager in its declared order (0 Button_s, 1 MainMenu_s,
    // 2 levelSelection_s, 3 Player_selection_s, 4 GamePlay_s, 5 win_s,
    // 6 lose_s, 7 hit_s). Any other number is reported and plays nothing.
    void Sound_Play(int which);
    void Stop_All_sounds();
    void Destory_all_Colons();
    void Reset_collider_here();

    // Fall and recovery.
    void Player_fall_funtion();
    platform::Routine Player_fall_Cortine();
    void Player_RagDoll_Replace_fun();
    void Player_RagDoll_Replace_fun2();

    // The racer spawn points of a course number (1 to 10); nullptr for any other.
    const Objects* racer_spawn_points(int course_number) const;

    void on_created() override;
    void on_frame(float delta) override;

    static void describe(platform::Describer<GameManager_AR>& d);

private:
    static platform::Ref<GameManager_AR> _instance;

    // Hides every entry of a character or racer array, in array order.
    void hide_all(const Objects& objects, const char* field);
    // Hides the three racer groups in order; with clear_targets each racer's
    // controller also loses its target, right after the racer is hidden.
    void hide_racer_groups(bool clear_targets);
    // Hides the win camera and particles of the course in "Current_Level".
    void hide_win_show();
    // Switches the animator of an object on or off (a missing animator is reported).
    void set_animator(platform::SceneObject& object, const char* field, bool on);
};

}  // namespace play
