// Plays the scene's AudioSources.
//
// MixerCore is the mixer without a device (tests use it directly):
//   sync(scene)   main thread, once per frame: every live, playing
//                 AudioSource gets a voice (a new play() restarts it), voices
//                 of stopped, hidden or removed sources are cut, each voice's
//                 gain is source volume x Services::audio->listener_volume,
//                 `position_s` of each source is set to what has been played,
//                 and a one-shot that has played to its end gets finished().
//   render(out)   audio thread: interleaved stereo float frames, the sum of
//                 the voices, clamped to -1..1. A gain change is ramped over
//                 a few milliseconds so muting does not click.
// A clip name the mixer does not know plays as silence; it is reported once
// in the debug log. A clip that is still being made (expect_clip) is not
// reported: its sources wait, and start from the beginning when it comes.
//
// The window's AudioMixer (platform/window/audio_device.h) plays a MixerCore
// through the sound device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clips.h"

namespace platform {

class Scene;
class Component;
class AudioSource;
class DebugLog;

class MixerCore {
public:
    explicit MixerCore(int sample_rate = 48000);
    int sample_rate() const { return rate_; }

    // Adds a clip, or replaces the one of that name (not while it plays).
    void add_clip(AudioClip clip);
    const AudioClip* clip(const std::string& name) const;
    // The clip of `name` is on its way (add_clip ends the wait).
    void expect_clip(const std::string& name);
    bool clip_pending(const std::string& name) const;

    void sync(Scene& scene);
    void render(float* interleaved_stereo, int frames);

    std::size_t voice_count() const { return voices_.size(); }

private:
    struct Voice {
        std::weak_ptr<Component> owner;
        AudioSource* source = nullptr;
        int generation = 0;
        const AudioClip* clip = nullptr;
        std::size_t cursor = 0;  // samples played
        bool loop = false;
        bool done = false;       // a one-shot that reached its end
        float gain = 0;          // target
        float current = 0;       // ramped towards gain while rendering
        bool seen = false;
    };

    int rate_;
    std::vector<std::unique_ptr<AudioClip>> clips_;
    std::vector<std::string> pending_;
    std::vector<Voice> voices_;
    std::vector<std::string> reported_;
};

}  // namespace platform
