// A small course-play scene built in code: the game manager with its level
// manager, the sound set, every panel, one character with its ragdoll, three
// racer groups of two, ten courses (course 0 with a finish, one hazard of each
// kind, a fail zone and an obstacle spawner), ten cards and the ad service on
// a recording SDK. Frames run headless at 1/60 s.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ads/Mediation.h"
#include "frontend/Camera_target_player_Selection.h"
#include "frontend/Player_manager.h"
#include "obstacles/leve_spawner.h"
#include "platform/character/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/collider.h"
#include "platform/navigation/nav_agent.h"
#include "platform/ui/widgets.h"
#include "play/Fall_Collider_Fail.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/SoundsManager.h"
#include "play/Win_collider.h"
#include "play/fall_collider.h"
#include "play/fall_collider_Balls.h"
#include "play/fall_collider_capsule.h"
#include "play/saved_key_names.h"
#include "support/recording_ad_sdk.h"
#include "support/game_world.h"

namespace play_test {

using platform::SceneObject;
using platform::Vec3;

// Sizes the cards, the courses and the table of spawn lists alike. The card tests also write the
// limit of ten out in their cases.
inline constexpr int kCourses = 10;

// Positions compared to within a millimetre.
inline ::testing::AssertionResult near(const Vec3& a, const Vec3& b) {
    const float d = platform::distance(a, b);
    // A distance that is not a number fails this comparison too, so a broken position is reported
    // as a mismatch with both points printed.
    if (d < 1e-3f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

// The constructor creates the objects and fills the components' fields but does not build the
// scene. A test can therefore still set saved keys or hang more objects under the tree before it
// calls build(). The raw pointers below are shortcuts into the world `w` for pressing, moving and
// checking things.
struct CourseWorld {
    // Declared before `w`, which takes its address: members are constructed in this order and
    // destroyed in reverse, so the SDK exists for the whole life of the world.
    testing_support::RecordingAdSdk ads;
    testing_support::GameWorld w{&ads};

    // Everything the constructor makes hangs below this object, so building it once covers the
    // whole scene.
    SceneObject* root = nullptr;
    // Carries both the game manager and the level manager, and is the click target of every button
    // set up by bind().
    SceneObject* manager_obj = nullptr;
    play::GameManager_AR* gm = nullptr;
    play::Level_manager* lm = nullptr;
    play::SoundsManager* sounds = nullptr;
    frontend::Player_manager* pm = nullptr;
    ads::Mediation* mediation = nullptr;

    // Sounds, in the sound set's order.
    platform::AudioSource *click = nullptr, *menu_music = nullptr, *selection_music = nullptr,
                          *stage_music = nullptr, *course_music = nullptr, *win_jingle = nullptr,
                          *lose_jingle = nullptr, *hit = nullptr;

    SceneObject *main_menu = nullptr, *selection_panel = nullptr, *gameplay_panel = nullptr, *pause_panel = nullptr,
                *win_panel = nullptr, *lose_panel = nullptr, *loading_panel = nullptr, *stage = nullptr,
                *mobile_controls = nullptr, *skip_button = nullptr, *player_camera = nullptr;
    SceneObject* hero = nullptr;
    SceneObject* ragdoll = nullptr;
    // Two racers per group. The position in the list is the racer slot, the second index of
    // racer_spawns.
    std::vector<SceneObject*> group1, group2, group3;
    // All indexed by course from 0, so cards[3], locks[3], courses[3] and targets[3] belong
    // together.
    std::vector<SceneObject*> courses, targets, player_spawns, fly_cams, win_cams, win_particles, cards, locks;
    std::vector<std::vector<SceneObject*>> racer_spawns;  // by course index, then racer slot

    // Course 0's contact components.
    SceneObject *finish = nullptr, *box_hazard = nullptr, *ball_hazard = nullptr, *capsule_hazard = nullptr,
                *fail_zone = nullptr, *spawner = nullptr, *capsule_template = nullptr;

    CourseWorld() {
        // The order of these calls matters. The managers come first because the later steps fill
        // their fields. The panels precede the cards, which hang under the selection panel. The
        // stage precedes the characters, which store the ragdoll in the Player_manager. The
        // courses precede the hazards and the spawner, which go into course 0.
        root = &w.object("GamePlay");
        add_managers();
        add_sounds();
        add_panels();
        add_cards();
        add_stage();
        add_characters();
        make_group("RacerA", group1, gm->Racer1_grounp);
        make_group("RacerB", group2, gm->Racer2_group);
        make_group("RacerC", group3, gm->Racer3_group);
        // Has to agree with the two racers made by make_group() and the two spawn points made for
        // each course.
        gm->Racer_No = 2;
        add_courses();
        add_hazards();
        add_spawner();
    }

    // Builds the scene (creation hooks run); `first_frame` also runs one frame.
    void build(bool first_frame = true) {
        w.build(*root);
        if (first_frame) w.step();
        // Takes away what building and the optional first frame logged, and the next line does the
        // same for ad calls, so a test sees just what it causes itself. With `first_frame` false,
        // the output of the first frame is still there to read after a step.
        w.log.take_new();
        ads.take_calls();
    }

    // Presses the button on an object, as a tap would.
    bool press(SceneObject& o) { return o.get<platform::Button>()->press(); }
    // Opens course selection and starts a course through its card (course
    // number = index + 1), opening the card first if need be.
    void start_course(int index) {
        // The counter is raised but never lowered: for index 3 a saved 0 becomes 3, while a saved
        // 5 stays 5 and keeps the later cards open.
        w.keys.set(play::saved::kUnlockedLevels.name, std::max(w.keys.get(play::saved::kUnlockedLevels.name, 0), index));
        // Redraws at once, so that the card is open for the press below without running a frame in
        // between.
        lm->Refresh_fun();
        // The cards are children of this panel, which starts hidden, so it is shown before the
        // press.
        selection_panel->set_active(true);
        EXPECT_TRUE(press(*cards[static_cast<std::size_t>(index)]));
    }
    // Full-screen ads asked for since the last call.
    int interstitials() {
        int n = 0;
        // Taking the calls consumes the other kinds as well, so a test that also wants those has
        // to read them before it counts. The search from position 0 is a prefix test, which lets
        // arguments follow the name.
        for (const auto& c : ads.take_calls())
            if (c.rfind("show_interstitial", 0) == 0) ++n;
        return n;
    }
    // Reads the button's flag alone; whether the lock is shown is a separate check. The index must
    // be 0 to 9.
    bool open(int card) const { return cards[static_cast<std::size_t>(card)]->get<platform::Button>()->interactable; }
    // This and target_of() need an object with a NavAgent, which here means a racer: the hero has
    // none.
    bool has_target(SceneObject* racer) const { return racer->get<platform::NavAgent>()->has_target(); }
    SceneObject* target_of(SceneObject* racer) const { return racer->get<platform::NavAgent>()->target().get(); }
    // Tells whether the ragdoll's animator is enabled, which is separate from whether the ragdoll
    // object is active.
    bool ragdoll_animated() const { return ragdoll->get<platform::Animator>()->enabled(); }
    int capsules() { return static_cast<int>(w.scene->tagged("Capsule").size()); }
    std::vector<std::string> log() { return w.log.take_new(); }
    bool logged(const std::string& needle) {
        const auto& lines = w.log.lines();
        // Part of a line is enough for a match. To compare whole lines, search the result of log()
        // instead.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    }

private:
    // The ad service, and the game manager with its level manager.
    void add_managers() {
        auto& ads_obj = w.object("Ads", root);
        mediation = &w.add<ads::Mediation>(ads_obj);
        mediation->_interstitialAdUnits = {"test-interstitial"};

        // Both components share one object because a button names its target object and then a
        // handler as "Component.method"; with one object, a single target serves handlers of
        // either.
        manager_obj = &w.object("Manager", root);
        gm = &w.add<play::GameManager_AR>(*manager_obj);
        lm = &w.add<play::Level_manager>(*manager_obj);
    }
    void add_sounds() {
        auto& sound_obj = w.object("Sounds", root);
        sounds = &w.add<play::SoundsManager>(sound_obj);
        // Takes a pointer to a member of the sound set, so one call creates the source, stores it
        // in that field and returns it for the test's own pointer. The clip gets the object's
        // name.
        auto source = [&](const char* name, platform::Ref<platform::AudioSource> play::SoundsManager::*field) {
            auto& o = w.object(name, &sound_obj);
            auto& s = w.add<platform::AudioSource>(o);
            s.clip = name;
            sounds->*field = &s;
            return &s;
        };
        click = source("click", &play::SoundsManager::Button_s);
        menu_music = source("menu", &play::SoundsManager::MainMenu_s);
        selection_music = source("selection", &play::SoundsManager::levelSelection_s);
        stage_music = source("stage", &play::SoundsManager::Player_selection_s);
        course_music = source("course", &play::SoundsManager::GamePlay_s);
        win_jingle = source("win", &play::SoundsManager::win_s);
        lose_jingle = source("lose", &play::SoundsManager::lose_s);
        hit = source("hit", &play::SoundsManager::hit_s);
    }
    // Every panel under "UI", only the main menu shown.
    void add_panels() {
        auto& ui = w.object("UI", root);
        // Works like the sound helper: it creates the object, sets whether it shows and stores it
        // in the given field of the game manager. Where the result is not kept, as for the
        // settings panel, a test reaches the panel through `gm`.
        auto panel = [&](const char* name, platform::ObjectRef play::GameManager_AR::*field, bool shown) {
            auto& o = w.object(name, &ui);
            o.set_active(shown);
            gm->*field = o;
            return &o;
        };
        main_menu = panel("MainMenu", &play::GameManager_AR::MainMenu_panel, true);
        panel("PlayerSelection", &play::GameManager_AR::Player_slection_panel, false);
        panel("PlayerSelectionSprite", &play::GameManager_AR::Player_slection_sprite, false);
        selection_panel = panel("LevelSelection", &play::GameManager_AR::level_slection_panel, false);
        gameplay_panel = panel("GamePlayPanel", &play::GameManager_AR::GamePlay_panel, false);
        panel("Settings", &play::GameManager_AR::Setting_panel, false);
        panel("PlayerControls", &play::GameManager_AR::Player_Controls, false);
        pause_panel = panel("Pause", &play::GameManager_AR::Level_Pasue_panel, false);
        win_panel = panel("Win", &play::GameManager_AR::Level_win_Panel, false);
        lose_panel = panel("Lose", &play::GameManager_AR::Level_lose_panel, false);
        loading_panel = panel("Loading", &play::GameManager_AR::Loading_panel, false);
        mobile_controls = panel("MobileControls", &play::GameManager_AR::Mobile_controls, false);
        skip_button = panel("Skip", &play::GameManager_AR::Skip_btn, false);
        // The only panel object that gets a button itself. The 0 just fills the parameter of
        // bind().
        bind(*skip_button, "Level_manager.Skip_btn", 0);
    }
    // A card with its lock for each course, under the course selection.
    void add_cards() {
        for (int j = 0; j < kCourses; ++j) {
            auto& card = w.object("Card" + std::to_string(j + 1), selection_panel);
            // Card handlers count courses from 1 while the lists count from 0: the card at index 0
            // is named Card1, passes 1 and starts courses[0].
            bind(card, "Level_manager.Level_selection_fun", j + 1);
            auto& lock = w.object("Lock", &card);
            cards.push_back(&card);
            locks.push_back(&lock);
            // Both lists are filled in the same pass as `cards` and `locks`, which keeps index j
            // the same course in all four.
            lm->Levels_Cards.push_back(card);
            lm->Level_locks.push_back(lock);
        }
    }
    // The selection stage, with the stage camera and the Player_manager.
    void add_stage() {
        stage = &w.object("Stage", root);
        gm->PlayerSlection_obj = *stage;
        auto& stage_model = w.object("StageModel", stage);
        auto& stage_cam = w.object("StageCamera", stage);
        w.add<frontend::Camera_target_player_Selection>(stage_cam);
        auto& cam_target = w.object("StageTarget", stage);
        auto& cam_point = w.object("StageViewpoint", stage);
        auto& left = w.object("Left", stage);
        w.add<platform::Button>(left);
        auto& right = w.object("Right", stage);
        w.add<platform::Button>(right);
        auto& pm_obj = w.object("PlayerManager", root);
        pm = &w.add<frontend::Player_manager>(pm_obj);
        // The three lists run in parallel, one entry for each selectable character. There is a
        // single character here, so each holds one entry at index 0.
        pm->Players = {stage_model};
        pm->Camera_Target = {cam_target};
        pm->Camera_postion = {cam_point};
        pm->Camera_a = stage_cam;
        pm->Btn_left = left;
        pm->Btn_Right = right;
    }
    // The player camera, and the character with its ragdoll under the same parent.
    void add_characters() {
        player_camera = &w.object("PlayerCamera", root);
        player_camera->set_active(false);
        gm->Player_camera = *player_camera;

        auto& world = w.object("Characters", root);
        hero = &w.object("Hero", &world);
        hero->set_tag("Player");
        hero->set_active(false);
        w.add<platform::Animator>(*hero);
        // The hero is entry 0 here and its ragdoll entry 0 of RagDoll_Prefab below; a second
        // character would need an entry in both lists.
        gm->Players = {*hero};
        ragdoll = &w.object("HeroRagdoll", &world);
        ragdoll->set_active(false);
        w.add<platform::Animator>(*ragdoll);
        pm->RagDoll_Prefab = {*ragdoll};
    }
    // Ten courses, 100 m apart along x, each with its points and cameras.
    void add_courses() {
        // The game manager has ten separate spawn fields, so this table lets the loop reach them
        // by index: entry 0 is the field ending in 1. Raising kCourses without adding entries
        // would leave null pointers at the end, which the loop dereferences.
        play::GameManager_AR::Objects* const spawn_arrays[kCourses] = {
            &gm->Racer_spawner_points1, &gm->Racer_spawner_points2, &gm->Racer_spawner_points3,
            &gm->Racer_spawner_points4, &gm->Racer_spawner_points5, &gm->Racer_spawner_points6,
            &gm->Racer_spawner_points7, &gm->Racer_spawner_points8, &gm->Racer_spawner_points9,
            &gm->Racer_spawner_points10};
        auto& course_holder = w.object("Courses", root);
        for (int i = 0; i < kCourses; ++i) {
            auto& c = w.object("Course" + std::to_string(i), &course_holder);
            // The spacing makes a mix-up of courses show in positions: course 3 sits at x 300, so
            // its racer slots are at x 298 and 302. It also leaves room for course 0's hazards,
            // which reach out to x -40.
            c.set_local_position({100.0f * static_cast<float>(i), 0, 0});
            // Hidden until started, which also keeps the hazards and the spawner inside course 0
            // inactive until then.
            c.set_active(false);
            courses.push_back(&c);
            lm->Levels.push_back(c);
            // child() adds each point to the game manager's list as well as returning it, so the
            // order of this loop is what gives every list its course index.
            targets.push_back(child(c, "Target", {0, 0, 60}, gm->Levels_targets));
            player_spawns.push_back(child(c, "PlayerSpawn", {0, 0, -5}, gm->Player_level_Spawners));
            fly_cams.push_back(child(c, "FlyCam", {0, 20, 0}, gm->Level_ani_cams));
            fly_cams.back()->set_active(false);
            win_cams.push_back(child(c, "WinCam", {0, 5, 62}, gm->Win_camera));
            win_cams.back()->set_active(false);
            win_particles.push_back(child(c, "WinParticles", {0, 0, 62}, gm->Win_Particles));
            win_particles.back()->set_active(false);
            std::vector<SceneObject*> spots;
            auto* points = spawn_arrays[i];
            // One spot on each side of the player's own spawn, at x -2 and 2, all on the line z
            // -5.
            for (int s = 0; s < 2; ++s)
                spots.push_back(child(c, ("RacerSpawn" + std::to_string(s)).c_str(),
                                      {s == 0 ? -2.0f : 2.0f, 0, -5}, *points));
            racer_spawns.push_back(spots);
        }
    }
    // Course 0's finish, hazards and fail zone, well apart so that nothing
    // touches by accident.
    void add_hazards() {
        SceneObject& c0 = *courses[0];
        finish = &w.object("Finish", &c0);
        // Lies between the spawns at z -5 and the target at z 60, so the straight way to the
        // target leads through it.
        finish->set_local_position({0, 1, 55});
        trigger_box(*finish, {10, 4, 1});
        w.add<play::Win_collider>(*finish);

        box_hazard = &w.object("BoxHazard", &c0);
        box_hazard->set_local_position({-20, 1, 20});
        trigger_box(*box_hazard, {2, 2, 2});
        w.add<play::fall_collider>(*box_hazard);
        // The box and the ball are switched off by a hit, and being listed with the game manager
        // is what gets them armed again on a retry.
        gm->Box_collider = {*box_hazard};

        ball_hazard = &w.object("Ball", &c0);
        ball_hazard->set_local_position({20, 1, 20});
        w.add<platform::SphereCollider>(*ball_hazard);
        w.add<play::fall_collider_Balls>(*ball_hazard);
        gm->SpherCollider = {*ball_hazard};

        // Not listed with the game manager, unlike the two above: a capsule stays armed after a
        // contact, so there is nothing to arm again.
        capsule_hazard = &w.object("CapsuleObstacle", &c0);
        capsule_hazard->set_local_position({-20, 1, 40});
        w.add<platform::CapsuleCollider>(*capsule_hazard);
        w.add<play::fall_collider_capsule>(*capsule_hazard);

        fail_zone = &w.object("FailZone", &c0);
        // Lower than everything else in the course, as the place a falling runner ends up.
        fail_zone->set_local_position({20, -5, 40});
        trigger_box(*fail_zone, {4, 1, 4});
        w.add<play::Fall_Collider_Fail>(*fail_zone);
    }
    // Course 0's obstacle spawner. The spawned capsule's template stays under
    // a hidden holder, so its copies (made at the root) are live and tagged
    // while it is not.
    void add_spawner() {
        auto& templates = w.object("Templates", root);
        templates.set_active(false);
        capsule_template = &w.object("Capsule", &templates);
        capsule_template->set_tag("Capsule");
        w.add<play::fall_collider_capsule>(*capsule_template);

        // A child of course 0, so it is active only while that course is.
        spawner = &w.object("Spawner", courses[0]);
        auto& sp = w.add<obstacles::leve_spawner>(*spawner);
        sp.Spawn_obj = *capsule_template;
        for (int s = 0; s < 3; ++s) {
            auto& point = w.object("SpawnPoint" + std::to_string(s), spawner);
            // Gives local z -3, 0 and 3 at a height of 4. At x -40 the capsules appear well away
            // from the player's line at x 0 and from the hazards at x -20 and 20.
            point.set_local_position({-40.0f, 4.0f, -3.0f + 3.0f * static_cast<float>(s)});
            sp.Spawn_point.push_back(point);
        }
    }
    void bind(SceneObject& o, const char* handler, int arg) {
        auto& b = w.add<platform::Button>(o);
        // Target, handler and argument are parallel lists with one entry each here. The manager
        // object must already exist, so add_managers() has to run before any bind().
        b.click_targets = {*manager_obj};
        b.click_handlers = {handler};
        b.click_args = {arg};
    }
    SceneObject* child(SceneObject& parent, const char* name, Vec3 at, std::vector<platform::ObjectRef>& into) {
        auto& o = w.object(name, &parent);
        // The position is relative to the parent, so the same numbers give the same layout in
        // every course.
        o.set_local_position(at);
        into.push_back(o);
        return &o;
    }
    void trigger_box(SceneObject& o, Vec3 size) {
        auto& box = w.add<platform::BoxCollider>(o);
        // A trigger reports contacts without blocking, so a runner passes through the finish, the
        // box hazard and the fail zone.
        box.is_trigger = true;
        box.size = size;
    }
    // Fills two lists in step: `out` for the tests and `field`, the game manager's own list, so
    // that slot s is the same racer in both.
    void make_group(const char* prefix, std::vector<SceneObject*>& out, std::vector<platform::ObjectRef>& field) {
        auto& holder = w.object(prefix, root);
        for (int s = 0; s < 2; ++s) {
            auto& r = w.object(std::string(prefix) + std::to_string(s), &holder);
            r.set_tag("Racer");
            r.set_active(false);
            // Parked at x 50 and 53, z -50, far from any spawn point. A racer found on its spawn
            // was therefore moved there by the course start.
            r.set_local_position({50.0f + 3.0f * static_cast<float>(s), 0, -50});
            w.add<platform::NavAgent>(r);
            out.push_back(&r);
            field.push_back(r);
        }
    }
};

}  // namespace play_test
