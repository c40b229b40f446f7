// The sounds: a source played by a button, and the music stopped at a change of screen.
#include "play/GameManager_AR.h"

#include <iterator>
#include <string>

#include "platform/core/scene.h"
#include "play/SoundsManager.h"
#include "play/scene_wiring.h"

namespace play {

// A null source plays nothing; the overload below relies on this when a sound of the SoundsManager
// is not set.
void GameManager_AR::Sound_Play(platform::AudioSource* a) {
    if (a) a->play();
}

void GameManager_AR::Sound_Play(int which) {
    using Source = platform::Ref<platform::AudioSource> SoundsManager::*;
    // The position in this table is the number a button passes, so 5 plays win_s. Add new sounds
    // at the end: one put in the middle would shift the numbers of those after it.
    static constexpr Source kInOrder[] = {&SoundsManager::Button_s,   &SoundsManager::MainMenu_s,
                                          &SoundsManager::levelSelection_s, &SoundsManager::Player_selection_s,
                                          &SoundsManager::GamePlay_s, &SoundsManager::win_s,
                                          &SoundsManager::lose_s,     &SoundsManager::hit_s};
    // Checked before the table is indexed: with eight entries 0 to 7 pass, while -1 and 8 are
    // reported. The count in the message is written out by hand and must follow the table.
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
        // Without a SoundsManager there is nothing to stop, and unlike Sound_Play this reports no
        // fault.
        if (SoundsManager* sounds = scene().find<SoundsManager>()) {
            if (platform::AudioSource* source = (sounds->*music).get()) source->stop();
        }
    }
}

}  // namespace play
