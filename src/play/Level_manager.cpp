/*
 * Starts a course and draws the course-selection cards. A card press runs through
 * Level_selection_fun to OnLevel_fun, which saves the course index, shows the course, puts the
 * player and the racers on their spots and starts the intro routine. The intro, or Skip_btn
 * cutting it short, ends in release_racers, which sends the racers off and tells the race tracker.
 * Course and camera travel between these steps in saved keys, not in members, so each key must be
 * written before a later step reads it. The cards are redrawn separately from the saved unlock
 * counter.
 */
#include "play/Level_manager.h"

#include <algorithm>
#include <string>

#include "platform/core/services.h"
#include "platform/navigation/nav_agent.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"
#include "play/GameManager_AR.h"
#include "play/Race_tracker.h"
#include "play/SoundsManager.h"
#include "play/saved_key_names.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;

namespace {

// The wait before the camera leaves the player. With the fly-over below, an intro that is not
// skipped releases the racers 1 + 15 = 16 s after it starts.
constexpr float kBeforeFlyOver_s = 1.0f;
constexpr float kFlyOver_s = 15.0f;

}  // namespace

void Level_manager::describe(platform::Describer<Level_manager>& d) {
    d.field("Levels", &Level_manager::Levels).indexed_by("course");
    d.field("Levels_Cards", &Level_manager::Levels_Cards).indexed_by("course");
    d.field("Level_locks", &Level_manager::Level_locks).indexed_by("course");
    d.field("isRefresh", &Level_manager::isRefresh);
    d.field("Card_best_texts", &Level_manager::Card_best_texts);
    d.field("Start_banners", &Level_manager::Start_banners);
    d.op("OnLevel_fun", &Level_manager::OnLevel_fun);
    d.op("Levels_animation_cam_fun", &Level_manager::Levels_animation_cam_fun);
    d.op("Skip_btn", &Level_manager::Skip_btn);
    d.op("Refresh_fun", &Level_manager::Refresh_fun);
    d.op("Level_selection_fun", &Level_manager::Level_selection_fun);
    // Racer_group_select takes two integers; only course start calls it.
    d.routine("star_level_animation_cameras", &Level_manager::star_level_animation_cameras);
}

// Looked up afresh at each call and not kept, so the intro routine asks again after each of its
// waits instead of holding a pointer across them.
GameManager_AR* Level_manager::manager() {
    GameManager_AR* gm = GameManager_AR::instance();
    if (!gm) report_wiring_fault(*this, "there is no game manager");
    return gm;
}

// ---------------------------------------------------------------- course start

void Level_manager::OnLevel_fun(int a) {
    // Checked before the ads are told and the course is saved, so a start without a manager
    // changes nothing.
    GameManager_AR* gm = manager();
    if (!gm) return;
    tell_ads_race_started();
    set_shown(*gm, gm->Level_win_Panel, "Level_win_Panel", false);
    set_shown(*gm, gm->Level_lose_panel, "Level_lose_panel", false);
    set_shown(*gm, gm->Level_Pasue_panel, "Level_Pasue_panel", false);
    play_sound(*this, &SoundsManager::Button_s);
    gm->Stop_All_sounds();
    play_sound(*this, &SoundsManager::GamePlay_s);
    // Must come before L is read back below; release_racers also takes the course from this key,
    // up to 16 s later.
    save_key(*this, saved::kCurrentLevel, a);
    set_shown(*gm, gm->Loading_panel, "Loading_panel", true);
    set_shown(*gm, gm->level_slection_panel, "level_slection_panel", false);
    set_shown(*gm, gm->GamePlay_panel, "GamePlay_panel", true);
    set_shown(*gm, gm->PlayerSlection_obj, "PlayerSlection_obj", false);

    const int L = saved_key(*this, saved::kCurrentLevel);
    // The tracker hears of a course in a fixed order: course_started here, fly_over_started when
    // the camera switches, race_started at the release. A skip in the first second leaves the
    // middle one out.
    if (auto* tracker = scene().find<Race_tracker>()) tracker->course_started(L);
    set_entry_shown(*this, Levels, L, "Levels", true);
    show_start_banner(L, true);

    // Only the position is copied: the character keeps its rotation.
    const int p = current_character(*this, gm->Players.size());
    SceneObject* player = wired_entry(*gm, gm->Players, p, "Players");
    if (player) {
        // Moved before it is shown, so it does not appear on its old spot first. Without a spawn
        // entry the character is still shown, where it stands.
        if (SceneObject* spawn = wired_entry(*gm, gm->Player_level_Spawners, L, "Player_level_Spawners"))
            player->set_position(spawn->position());
        player->set_active(true);
    }
    set_shown(*gm, gm->Player_camera, "Player_camera", true);
    // A course index no course has (a damaged store: any number, up to the
    // ends of the integer range) has no spawn points: the racers show where
    // they stand, as its other lookups above were reported and skipped.
    Racer_group_select(1, L >= 0 && L < GameManager_AR::kCourses ? L + 1 : 0);
    // The course index doubles as the index of its fly-over camera in Level_ani_cams, so both
    // arrays need the same order.
    Levels_animation_cam_fun(L);
}

// Chooses the group by `a` and the spawn array by `levelNO`, then walks both with one index, so
// racer i stands on point i. Course index 2 arrives here as levelNO 3 and its faults are reported
// under "Racer_spawner_points3".
void Level_manager::Racer_group_select(int a, int levelNO) {
    play_sound(*this, &SoundsManager::Button_s);
    GameManager_AR* gm = manager();
    if (!gm) return;
    const GameManager_AR::Objects* group = nullptr;
    const char* field = "";
    // The array and its name are set together, so a fault report names the array that was really
    // used. A group number outside 1 to 3 returns after the click, with no racer touched.
    switch (a) {
        case 1: group = &gm->Racer1_grounp; field = "Racer1_grounp"; break;
        case 2: group = &gm->Racer2_group; field = "Racer2_group"; break;
        case 3: group = &gm->Racer3_group; field = "Racer3_group"; break;
        default: return;
    }
    // Null for a number without spawn points, such as the 0 that OnLevel_fun passes for a bad
    // course index. The loop then skips the move but still shows and halts the racers.
    const GameManager_AR::Objects* points = gm->racer_spawn_points(levelNO);
    const std::string points_field = "Racer_spawner_points" + std::to_string(levelNO);
    for (int i = 0; i < gm->Racer_No; ++i) {
        SceneObject* racer = wired_entry(*gm, *group, i, field);
        if (!racer) continue;
        // Moved before it is shown, so a hidden racer appears on its spot.
        if (points) {
            if (SceneObject* spot = wired_entry(*gm, *points, i, points_field.c_str()))
                racer->set_position(spot->position());
        }
        racer->set_active(true);
        if (auto* agent = racer->get<platform::NavAgent>()) {
            // Drops a target left from an earlier race; the racer then waits until release_racers
            // gives it the new one.
            agent->clear_target();
        } else {
            report_wiring_fault(*gm, std::string(field) + "[" + std::to_string(i) + "] has no racer controller");
        }
    }
}

void Level_manager::Levels_animation_cam_fun(int b) {
    play_sound(*this, &SoundsManager::Button_s);
    // The routine is found by its name, which has to match the one registered in describe and the
    // one Skip_btn stops.
    start_routine("star_level_animation_cameras", b);
}

// Three steps split by two waits: clear the panels and offer the skip, swap the player's camera
// for the fly-over, then swap back and release the racers. What the last step does is repeated in
// Skip_btn, since a stopped routine never gets there; a change to one usually belongs in the other
// too.
platform::Routine Level_manager::star_level_animation_cameras(int c) {
    debug_log(*this, "s");
    if (GameManager_AR* gm = manager()) {
        set_shown(*gm, gm->Level_win_Panel, "Level_win_Panel", false);
        set_shown(*gm, gm->Level_lose_panel, "Level_lose_panel", false);
        set_shown(*gm, gm->Level_Pasue_panel, "Level_Pasue_panel", false);
        set_shown(*gm, gm->Mobile_controls, "Mobile_controls", false);
        set_shown(*gm, gm->Skip_btn, "Skip_btn", true);
    }
    // Kept in the store because Skip_btn has no access to `c` and needs to know which camera to
    // turn off.
    save_key(*this, saved::kCurrentCam, c);
    co_await platform::wait_seconds(kBeforeFlyOver_s);

    debug_log(*this, "s");
    if (GameManager_AR* gm = manager()) {
        set_shown(*gm, gm->GamePlay_panel, "GamePlay_panel", false);
        set_entry_shown(*gm, gm->Level_ani_cams, saved_key(*this, saved::kCurrentCam), "Level_ani_cams", true);
        set_shown(*gm, gm->Player_camera, "Player_camera", false);
    }
    // Given the same constant as the wait below, so the tracker and the routine agree on the
    // length when it is changed.
    if (auto* tracker = scene().find<Race_tracker>()) tracker->fly_over_started(kFlyOver_s);
    co_await platform::wait_seconds(kFlyOver_s);

    debug_log(*this, "s");
    if (GameManager_AR* gm = manager()) {
        set_entry_shown(*gm, gm->Level_ani_cams, saved_key(*this, saved::kCurrentCam), "Level_ani_cams", false);
        set_shown(*gm, gm->Player_camera, "Player_camera", true);
        set_shown(*gm, gm->Mobile_controls, "Mobile_controls", true);
        set_shown(*gm, gm->Skip_btn, "Skip_btn", false);
        // No wait lies between showing the controls and this call, so the player and the racers
        // are let go in the same step.
        release_racers(*gm);
        set_shown(*gm, gm->GamePlay_panel, "GamePlay_panel", true);
    }
}

// Brings about the end state of the intro from whichever step it has reached. In the first second
// the fly-over camera has not been shown yet, and hiding it is merely redundant.
void Level_manager::Skip_btn() {
    ask_for_interstitial();
    GameManager_AR* gm = manager();
    if (gm) {
        set_shown(*gm, gm->Level_win_Panel, "Level_win_Panel", false);
        set_shown(*gm, gm->Level_lose_panel, "Level_lose_panel", false);
        set_shown(*gm, gm->Level_Pasue_panel, "Level_Pasue_panel", false);
    }
    play_sound(*this, &SoundsManager::Button_s);
    if (gm) set_shown(*gm, gm->Skip_btn, "Skip_btn", false);
    // Has to stop before the release below: a routine left running would reach its own last step
    // later and call release_racers, and with it race_started, a second time.
    stop_routine("star_level_animation_cameras");
    if (!gm) return;
    set_entry_shown(*gm, gm->Level_ani_cams, saved_key(*this, saved::kCurrentCam), "Level_ani_cams", false);
    set_shown(*gm, gm->Player_camera, "Player_camera", true);
    set_shown(*gm, gm->Mobile_controls, "Mobile_controls", true);
    set_shown(*gm, gm->GamePlay_panel, "GamePlay_panel", true);
    release_racers(*gm);
}

// The common end of the intro and of a skip. It goes by the "Racer" tag and not by group, so a
// tagged racer of any group is sent to the same target.
void Level_manager::release_racers(GameManager_AR& gm) {
    // Without a target the early return also skips the banner and the tracker, so race_started is
    // not called for a race that nobody can run.
    SceneObject* target = wired_entry(gm, gm.Levels_targets, saved_key(*this, saved::kCurrentLevel), "Levels_targets");
    if (!target) return;  // reported; the racers keep standing
    for (SceneObject* racer : scene().tagged("Racer")) {
        if (auto* agent = racer->get<platform::NavAgent>()) {
            agent->set_target(platform::ObjectRef(target));
        } else {
            report_wiring_fault(gm, "racer '" + racer->path() + "' has no racer controller");
        }
    }
    show_start_banner(saved_key(*this, saved::kCurrentLevel), false);
    if (auto* tracker = scene().find<Race_tracker>()) tracker->race_started();
}

void Level_manager::show_start_banner(int course, bool shown) {
    // Banners are optional, so a course without one is passed over silently, unlike the reported
    // lookups elsewhere. With 3 banners wired, course 5 simply does nothing.
    if (course < 0 || course >= static_cast<int>(Start_banners.size())) return;
    if (SceneObject* banner = Start_banners[static_cast<std::size_t>(course)].get()) banner->set_active(shown);
}

// ---------------------------------------------------------------- cards

void Level_manager::on_first_frame() {
    debug_log(*this, std::to_string(saved_key(*this, saved::kUnlockedLevels)));
    redraw_cards();
    show_best_times();
}

void Level_manager::on_frame(float) {
    // The flag is cleared after the redraw, so several requests between two ticks cost a single
    // redraw.
    if (!isRefresh) return;
    Refresh_fun();
    isRefresh = false;
}

void Level_manager::Refresh_fun() { redraw_cards(); }

void Level_manager::Level_selection_fun(int a) {
    // A card number no card has (a miswired card) is reported and the
    // nearest card's is used.
    const int card = std::clamp(a, 1, GameManager_AR::kCourses);
    if (card != a) {
        report_wiring_fault(*this, "Level_selection_fun has no card " + std::to_string(a) + " (the cards are 1 to " +
                                       std::to_string(GameManager_AR::kCourses) + "); card " + std::to_string(card) +
                                       " is used");
    }
    // Cards count from 1 and courses from 0: card 3 starts course 2, and a stray 0 is raised to
    // card 1 and starts course 0.
    OnLevel_fun(card - 1);
}

void Level_manager::show_best_times() {
    // The position in the list is the course index used for the lookup, so the labels must be
    // wired in course order. A shorter list only draws fewer lines.
    for (std::size_t j = 0; j < Card_best_texts.size(); ++j) {
        const auto best = Race_tracker::best_time(services().keys, static_cast<int>(j));
        set_label(Card_best_texts[j], Race_tracker::best_text(best));
    }
}

// Changes only whether the button can be pressed; the lock picture lives in another array, and
// redraw_cards keeps the two in step.
void Level_manager::set_card_open(int j, bool open) {
    if (SceneObject* card = wired_entry(*this, Levels_Cards, j, "Levels_Cards")) {
        if (auto* button = card->get<platform::Button>()) {
            button->interactable = open;
        } else {
            report_wiring_fault(*this, "Levels_Cards[" + std::to_string(j) + "] has no button");
        }
    }
}

void Level_manager::redraw_cards() {
    // Lock everything first, so the result is right whatever the cards showed
    // before (also when the counter went down).
    for (std::size_t j = 0; j < Levels_Cards.size(); ++j) set_card_open(static_cast<int>(j), false);
    for (std::size_t j = 0; j < Level_locks.size(); ++j)
        set_entry_shown(*this, Level_locks, static_cast<int>(j), "Level_locks", true);
    int unlocked = saved_key(*this, saved::kUnlockedLevels);
    // Needed because the loop below opens card 0 before it makes its first test; a negative
    // counter must leave every card locked.
    if (unlocked < 0) return;
    // Cards 0 to min(unlocked, last card); nothing past the arrays is touched.
    for (int j = 0; static_cast<std::size_t>(j) < Levels_Cards.size(); ++j) {
        set_card_open(j, true);
        set_entry_shown(*this, Level_locks, j, "Level_locks", false);
        unlocked = saved_key(*this, saved::kUnlockedLevels);
        // The test comes after the opening, so the counter is the last open index. With a counter
        // of 2, cards 0, 1 and 2 are opened and 3 > 2 ends the loop; a counter past the last card
        // ends with the array instead.
        if (j + 1 > unlocked) break;
    }
}

}  // namespace play
