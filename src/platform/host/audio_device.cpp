/*
 * Feeds a MixerCore to SDL, whose audio thread pulls samples through callback() while update()
 * brings the core in line with the scene under the device lock. With no device there is no such
 * thread, and update() renders and discards the samples itself.
 */
#include "platform/host/audio_device.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/audio/audio_clips.h"
#include "platform/services/debug_log.h"

namespace platform {

AudioMixer::AudioMixer(DebugLog* log) {
    const bool was_on = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    bool on = was_on;
    if (!on) on = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // Only a subsystem started here is shut down here.
    if (on) own_subsystem_ = !was_on;
    SDL_AudioSpec want{}, have{};
    want.freq = core_.sample_rate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioMixer::callback;
    want.userdata = this;
    // Allowing no changes makes SDL convert to the hardware's format, so callback() can rely on
    // stereo floats.
    if (on) device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        // No usable sound device: try the dummy driver so timing stays real.
        const std::string why = SDL_GetError();
        if (on && own_subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        own_subsystem_ = false;
        // A subsystem someone else started is not switched to another driver.
        if (!was_on && SDL_AudioInit("dummy") == 0) {
            own_subsystem_ = true;
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        if (log) log->write("audio: no sound device (" + why + "), " + (device_ ? "using the dummy driver" : "running silent"));
    }
    // No lock needed: the device opens paused, so callback() cannot run yet.
    for (auto& clip : synthesize_game_clips(core_.sample_rate())) core_.add_clip(std::move(clip));
    if (device_ != 0) {
        const char* d = SDL_GetCurrentAudioDriver();
        driver_ = d ? d : "unknown";
        SDL_PauseAudioDevice(device_, 0);
    }
}

AudioMixer::~AudioMixer() {
    // Closed first, so callback() no longer uses core_ when the members go.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (own_subsystem_) {
        if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        else SDL_AudioQuit();
    }
}

void AudioMixer::callback(void* self, std::uint8_t* stream, int len) {
    auto* m = static_cast<AudioMixer*>(self);
    // A stereo float frame takes 8 bytes: 8192 bytes are 1024 frames.
    m->core_.render(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

void AudioMixer::update(Scene& scene, float dt_s) {
    if (device_ != 0) {
        SDL_LockAudioDevice(device_);
        core_.sync(scene);
        SDL_UnlockAudioDevice(device_);
        return;
    }
    core_.sync(scene);
    // Silent: play the frame's worth of samples into nowhere.
    silent_carry_ += std::max(0.0f, dt_s) * core_.sample_rate();
    const int frames = static_cast<int>(silent_carry_);
    silent_carry_ -= frames;
    if (frames <= 0) return;
    scratch_.resize(static_cast<std::size_t>(frames) * 2);
    core_.render(scratch_.data(), frames);
}

}  // namespace platform
