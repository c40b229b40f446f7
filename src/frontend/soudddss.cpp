/*
 * Keeps the music button's picture and the listener volume in step with the saved mute key. No
 * mute flag is held here: a press goes to the Music object, and UpdateIcon then reads the key
 * afresh.
 */
#include "frontend/soudddss.h"

#include "platform/services/debug_log.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "play/saved_key_names.h"

namespace frontend {

void soudddss::describe(platform::Describer<soudddss>& d) {
    d.field("music", &soudddss::music);
    d.field("musictoggleButton", &soudddss::musictoggleButton).require();
    d.field("musicOnSprite", &soudddss::musicOnSprite);
    d.field("musicOffSprite", &soudddss::musicOffSprite);
    d.op("PasueMusic", &soudddss::PasueMusic);
}

void soudddss::report(const std::string& what) const {
    if (auto* log = services().log) log->write("soudddss on '" + object().path() + "': " + what);
}

void soudddss::on_first_frame() {
    music = scene().find<Music>();
    UpdateIcon();
}

void soudddss::UpdateIcon() {
    // A missing key reads as 0, so sound starts on; any other value than 0 counts as muted.
    const bool muted = services().keys->get(play::saved::kMuted.name, 0) != 0;
    // Set before the image is checked, so the volume is right even when the button has no Image to
    // show it.
    if (auto* audio = services().audio) audio->listener_volume = muted ? 0.0f : 1.0f;
    platform::Image* image = musictoggleButton ? musictoggleButton->object().get<platform::Image>() : nullptr;
    if (!image) {
        report(musictoggleButton ? "musictoggleButton's object has no Image" : "musictoggleButton is empty");
        return;
    }
    image->picture = muted ? musicOffSprite : musicOnSprite;
}

void soudddss::PasueMusic() {
    if (Music* m = music.get()) {
        m->ToggleSounds();
    } else {
        report("no Music object to toggle");
    }
    UpdateIcon();
}

}  // namespace frontend
