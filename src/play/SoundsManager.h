// The game's eight sounds. Nobody keeps a reference to it: every use finds it
// anew by scene lookup.
#pragma once

#include "platform/audio/audio_source.h"
#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace play {

class SoundsManager : public platform::Component {
public:
    platform::Ref<platform::AudioSource> Button_s;
    platform::Ref<platform::AudioSource> MainMenu_s;
    platform::Ref<platform::AudioSource> levelSelection_s;
    platform::Ref<platform::AudioSource> Player_selection_s;
    platform::Ref<platform::AudioSource> GamePlay_s;
    platform::Ref<platform::AudioSource> win_s;
    platform::Ref<platform::AudioSource> lose_s;
    platform::Ref<platform::AudioSource> hit_s;

    static void describe(platform::Describer<SoundsManager>& d);
};

// Plays a source of the scene's SoundsManager, if there is one and the source is set.
void play_sound(const platform::Component& from, platform::Ref<platform::AudioSource> SoundsManager::*which);

}  // namespace play
