/*
 * Plays one of the scene's shared sounds for a component that names it by member pointer.
 * play_sound finds the SoundsManager through the caller's scene, picks the field and starts its
 * source.
 */
#include "play/SoundsManager.h"

#include "platform/core/scene.h"

namespace play {

void SoundsManager::describe(platform::Describer<SoundsManager>& d) {
    d.field("Button_s", &SoundsManager::Button_s);
    d.field("MainMenu_s", &SoundsManager::MainMenu_s);
    d.field("levelSelection_s", &SoundsManager::levelSelection_s);
    d.field("Player_selection_s", &SoundsManager::Player_selection_s);
    d.field("GamePlay_s", &SoundsManager::GamePlay_s);
    d.field("win_s", &SoundsManager::win_s);
    d.field("lose_s", &SoundsManager::lose_s);
    d.field("hit_s", &SoundsManager::hit_s);
}

// A caller passes, for example, &SoundsManager::win_s. A missing manager or an unset source means
// silence, with nothing logged.
void play_sound(const platform::Component& from, platform::Ref<platform::AudioSource> SoundsManager::*which) {
    // A fresh lookup at every use: nobody keeps the sound set.
    SoundsManager* sounds = from.scene().find<SoundsManager>();
    if (!sounds) return;
    if (platform::AudioSource* source = (sounds->*which).get()) source->play();
}

}  // namespace play
