// Course start and the course-selection cards. Sits on the game manager's own
// scene object and stays live for the whole run, also while a course is
// played, so its frame tick keeps the cards up to date.
//
// A card is its button, its lock picture and its best-time line ("Best
// 39.8 s", empty on a course never finished); all three are drawn here. The
// best times are the race tracker's records (Race_tracker::best_time).
#pragma once

#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/core/routine.h"

namespace play {

class GameManager_AR;

class Level_manager : public platform::Component {
public:
    std::vector<platform::ObjectRef> Levels;        // course roots, by course index
    std::vector<platform::ObjectRef> Levels_Cards;  // cards (each with a Button), by course index
    std::vector<platform::ObjectRef> Level_locks;   // lock pictures over the cards, by course index
    std::vector<platform::ObjectRef> Card_best_texts;  // best-time lines under the cards, by course index
    // The banner of each course's start arch, by course index (optional): it
    // marks the start over the intro and is taken down at the release, so the
    // runners never see it sweep under the race panel.
    std::vector<platform::ObjectRef> Start_banners;
    bool isRefresh = false;  // redraw the cards on the next frame tick (set by the win flow)

    // Course start, `a` = course index.
    void OnLevel_fun(int a);
    // Places, shows and halts racer group `a` (1 to 3) on the spawn points of
    // course number `levelNO` (1 to 10; any other number leaves racers where they stand).
    void Racer_group_select(int a, int levelNO);
    // Click, then the intro routine for fly-over camera `b`.
    void Levels_animation_cam_fun(int b);
    // The intro: controls off and skip shown; fly-over after 1 s; race after 15 s more.
    platform::Routine star_level_animation_cameras(int c);
    // Ends the intro at once.
    void Skip_btn();

    // Cards.
    void Refresh_fun();
    // A card passes its course number (course index + 1).
    void Level_selection_fun(int a);
    // Writes every card's best-time line (on the first frame, and when a
    // finish sets a new best).
    void show_best_times();

    void on_first_frame() override;
    void on_frame(float delta) override;

    static void describe(platform::Describer<Level_manager>& d);

private:
    void show_start_banner(int course, bool shown);
    // The scene's game manager, reported when there is none.
    GameManager_AR* manager();
    // Every live racer gets the target of the course in "Current_Level".
    void release_racers(GameManager_AR& gm);
    // Locks every card, then opens cards 0 to "Unlocked_levels".
    void redraw_cards();
    void set_card_open(int j, bool open);
};

}  // namespace play
