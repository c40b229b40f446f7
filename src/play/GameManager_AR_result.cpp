// The result flows: win and lose, each showing its panel after a delay.
#include "play/GameManager_AR.h"

#include <string>

#include "platform/core/scene.h"
#include "play/Level_manager.h"
#include "play/Race_tracker.h"
#include "play/Runner_buzz.h"
#include "play/SoundsManager.h"
#include "play/saved_key_names.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;

namespace {

constexpr float kWinPanelDelay = 3.0f;
constexpr float kLosePanelDelay = 1.0f;

}  // namespace

void GameManager_AR::Level_win_panel_fun() {
    // The win that opens the next course (below) is the course's first win.
    const int won = saved_key(*this, saved::kCurrentLevel);
    const bool first_win = saved_key(*this, saved::kUnlockedLevels) == won && won >= 0 && won < kCourses;
    if (auto* tracker = scene().find<Race_tracker>()) tracker->race_won(first_win);
    play_sound(*this, &SoundsManager::Button_s);
    Stop_All_sounds();
    play_sound(*this, &SoundsManager::win_s);
    if (auto* buzz = scene().find<Runner_buzz>()) buzz->race_won();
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
    if (auto* buzz = scene().find<Runner_buzz>()) buzz->race_lost();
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

}  // namespace play
