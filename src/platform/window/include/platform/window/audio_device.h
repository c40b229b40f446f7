// The sound device: AudioMixer opens an SDL audio device around a MixerCore
// (platform/audio/audio_mixer.h) with the game's synthesised clips
// (audio_clips.h). It never fails: without a sound device it falls back to
// SDL's "dummy" driver, and without that it runs silent, advancing the voices
// by the frame time so one-shots still finish.
//
// Making the clips takes longer than the first frames may wait (the music
// most of all), so they are synthesised on a thread of the mixer's own, in
// the order of game_clip_names(), and handed to the mixer by update() as each
// is done; a source that plays a clip not made yet starts when it comes.
// Where no thread can be started, update() makes one clip per frame instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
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
    // Every game clip has been made and handed to the mixer.
    bool clips_ready() const { return handed_ == clip_count_; }

private:
    static void callback(void* self, std::uint8_t* stream, int len);
    std::vector<AudioClip> take_made_clips();
    void hand_over(std::vector<AudioClip>& made);

    MixerCore core_;
    std::uint32_t device_ = 0;
    bool own_subsystem_ = false;
    std::string driver_ = "none";
    std::vector<float> scratch_;
    double silent_carry_ = 0;
    // Clip synthesis.
    std::size_t clip_count_ = 0, handed_ = 0;
    std::thread maker_;
    std::atomic<bool> stop_making_{false};
    std::mutex made_mutex_;
    std::vector<AudioClip> made_;  // done, not yet handed over (guarded by made_mutex_)
};

}  // namespace platform
