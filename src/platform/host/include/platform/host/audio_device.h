// The sound device: AudioMixer opens an SDL audio device around a MixerCore
// (platform/audio/audio_mixer.h) with the game's synthesised clips
// (audio_clips.h). It never fails: without a sound device it falls back to
// SDL's "dummy" driver, and without that it runs silent, advancing the voices
// by the frame time so one-shots still finish.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio_mixer.h"

namespace platform {

class DebugLog;
class Scene;

class AudioMixer {
public:
    // Opens the device (or falls back, see above). `log` may be null.
    explicit AudioMixer(DebugLog* log = nullptr);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Once per frame on the main thread; `dt_s` is the real frame time (used
    // only when there is no device at all).
    void update(Scene& scene, float dt_s);
    bool has_device() const { return device_ != 0; }
    // The SDL audio driver in use ("pulseaudio", "alsa", "dummy", ...), or "none".
    const std::string& driver() const { return driver_; }
    MixerCore& core() { return core_; }

private:
    static void callback(void* self, std::uint8_t* stream, int len);

    MixerCore core_;
    std::uint32_t device_ = 0;
    bool own_subsystem_ = false;
    std::string driver_ = "none";
    std::vector<float> scratch_;
    double silent_carry_ = 0;
};

}  // namespace platform
