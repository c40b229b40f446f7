// A sound that can be played and stopped. The mixer plays every source that
// is playing, scaled by the listener volume (Services::audio).
#pragma once

#include <string>

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace platform {

class AudioSource : public Component {
public:
    std::string clip;  // name of a clip: "click", "music_menu", ... (see the mixer)
    bool loop = false;
    float volume = 1.0f;
    bool play_on_awake = false;

    // Starts the clip from its beginning.
    void play();
    void stop();
    bool is_playing() const { return playing_; }
    int play_count() const { return play_count_; }
    // Seconds played since the last play(); advanced by the mixer.
    double position_s = 0;
    void finished() { playing_ = false; }

    void on_activated() override;
    void on_deactivated() override;

    static void describe(Describer<AudioSource>& d) {
        d.field("clip", &AudioSource::clip);
        d.field("loop", &AudioSource::loop);
        d.field("volume", &AudioSource::volume);
        d.field("play_on_awake", &AudioSource::play_on_awake);
    }

private:
    bool playing_ = false;
    int play_count_ = 0;
};

}  // namespace platform
