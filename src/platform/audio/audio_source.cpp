#include "platform/audio/audio_source.h"

namespace platform {

void AudioSource::play() {
    playing_ = true;
    position_s = 0;
    ++play_count_;
}

void AudioSource::stop() { playing_ = false; }

void AudioSource::on_activated() {
    if (play_on_awake) play();
}

// A source on an object that stops being live falls silent.
void AudioSource::on_deactivated() { playing_ = false; }

}  // namespace platform
