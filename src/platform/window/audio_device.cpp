/*
 * Plays the mixer core through an SDL audio device and supplies it with synthesized clips. The
 * constructor opens the device, starts a thread that makes the clips and then unpauses playback,
 * after which SDL pulls samples through callback(). update() hands finished clips and the scene to
 * the core, under the device lock because the callback uses the same core. Without a device,
 * update() renders the elapsed time itself.
 */
#include "platform/window/audio_device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <system_error>

#include "platform/audio/audio_clips.h"
#include "platform/services/debug_log.h"

namespace platform {

AudioMixer::AudioMixer(DebugLog* log) {
    // Remembered so that a subsystem somebody else started is not shut down here.
    const bool was_on = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    bool on = was_on;
    if (!on) on = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (on) own_subsystem_ = !was_on;
    SDL_AudioSpec want{}, have{};
    want.freq = core_.sample_rate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioMixer::callback;
    want.userdata = this;
    if (on) device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        // No usable sound device: try the dummy driver so timing stays real.
        const std::string why = SDL_GetError();
        if (on && own_subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        own_subsystem_ = false;
        // The dummy driver would replace the current one, so it is tried only if audio was off
        // before; otherwise the mixer runs silent.
        if (!was_on && SDL_AudioInit("dummy") == 0) {
            own_subsystem_ = true;
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        if (log) log->write("audio: no sound device (" + why + "), " + (device_ ? "using the dummy driver" : "running silent"));
    }
    const std::vector<std::string>& names = game_clip_names();
    clip_count_ = names.size();
    for (const auto& n : names) core_.expect_clip(n);
    try {
        maker_ = std::thread([this, rate = core_.sample_rate()] {
            for (const auto& n : game_clip_names()) {
                // Checked between clips, so the destructor waits for one synthesis at most.
                if (stop_making_) return;
                AudioClip clip = synthesize_clip(n, rate);
                std::lock_guard<std::mutex> lock(made_mutex_);
                made_.push_back(std::move(clip));
            }
        });
    } catch (const std::system_error&) {
        if (log) log->write("audio: no thread for making the clips; one is made each frame");
    }
    if (device_ != 0) {
        const char* d = SDL_GetCurrentAudioDriver();
        driver_ = d ? d : "unknown";
        // SDL opens devices paused, so the callback could not touch the core during the setup
        // above.
        SDL_PauseAudioDevice(device_, 0);
    }
}

AudioMixer::~AudioMixer() {
    stop_making_ = true;
    if (maker_.joinable()) maker_.join();
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (own_subsystem_) {
        // SDL_AudioInit does not count as an initialised subsystem, so the dummy driver is ended
        // with SDL_AudioQuit.
        if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        else SDL_AudioQuit();
    }
}

void AudioMixer::callback(void* self, std::uint8_t* stream, int len) {
    auto* m = static_cast<AudioMixer*>(self);
    // len is in bytes and a stereo float frame takes 8: 8192 bytes are 1024 frames.
    m->core_.render(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

// Main thread: the clips made since the last call (or, without a thread, the
// next one, made now).
std::vector<AudioClip> AudioMixer::take_made_clips() {
    std::vector<AudioClip> made;
    if (handed_ == clip_count_) return made;
    // A finished thread stays joinable until joined, so its last clips are still collected here.
    if (maker_.joinable()) {
        std::lock_guard<std::mutex> lock(made_mutex_);
        made.swap(made_);
    } else {
        made.push_back(synthesize_clip(game_clip_names()[handed_], core_.sample_rate()));
    }
    return made;
}

void AudioMixer::hand_over(std::vector<AudioClip>& made) {
    for (auto& clip : made) {
        core_.add_clip(std::move(clip));
        ++handed_;
    }
}

void AudioMixer::update(Scene& scene, float dt_s) {
    // Done before the device lock, so synthesizing a clip here cannot hold up the callback.
    std::vector<AudioClip> made = take_made_clips();
    if (device_ != 0) {
        SDL_LockAudioDevice(device_);
        hand_over(made);
        core_.sync(scene);
        SDL_UnlockAudioDevice(device_);
        return;
    }
    hand_over(made);
    core_.sync(scene);
    // Silent: play the frame's worth of samples into nowhere.
    silent_carry_ += std::max(0.0f, dt_s) * core_.sample_rate();
    // The fraction is carried over so time does not drift: at a rate of 44100, 1/64 s is 689.0625
    // frames, so 689 are rendered and 0.0625 kept.
    const int frames = static_cast<int>(silent_carry_);
    silent_carry_ -= frames;
    if (frames <= 0) return;
    scratch_.resize(static_cast<std::size_t>(frames) * 2);
    core_.render(scratch_.data(), frames);
}

}  // namespace platform
