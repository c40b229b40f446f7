/*
 * Keeps one voice per playing source and mixes the voices into stereo. sync() rebuilds the voice
 * list from the scene, and render() advances each cursor and marks ended one-shots done, which the
 * next sync() reports to the source. Both change voices_ without a lock, so the caller has to keep
 * them from overlapping.
 */
#include "platform/audio/audio_mixer.h"


#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/audio_source.h"
#include "platform/services/debug_log.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"

namespace platform {

MixerCore::MixerCore(int sample_rate) : rate_(sample_rate > 0 ? sample_rate : 48000) {}

void MixerCore::expect_clip(const std::string& name) {
    if (!clip(name) && !clip_pending(name)) pending_.push_back(name);
}

bool MixerCore::clip_pending(const std::string& name) const {
    return std::find(pending_.begin(), pending_.end(), name) != pending_.end();
}

void MixerCore::add_clip(AudioClip clip) {
    // Ends the wait whether the clip is new or a replacement.
    pending_.erase(std::remove(pending_.begin(), pending_.end(), clip.name), pending_.end());
    // Replacing in place keeps the clip's address, which voices hold as a raw pointer; the
    // unique_ptr keeps it fixed when the list grows.
    for (auto& c : clips_) {
        if (c->name == clip.name) {
            *c = std::move(clip);
            return;
        }
    }
    clips_.push_back(std::make_unique<AudioClip>(std::move(clip)));
}

const AudioClip* MixerCore::clip(const std::string& name) const {
    for (const auto& c : clips_)
        if (c->name == name) return c.get();
    return nullptr;
}

void MixerCore::sync(Scene& scene) {
    const Services& sv = scene.services();
    const float listener = sv.audio ? std::clamp(sv.audio->listener_volume, 0.0f, 1.0f) : 1.0f;
    // Voices not marked again during the walk belong to stopped, hidden or removed sources and are
    // erased at the end.
    for (Voice& v : voices_) v.seen = false;

    for (const auto& obj : scene.objects()) {
        if (!obj->live()) continue;
        for (const auto& comp : obj->components()) {
            auto* src = dynamic_cast<AudioSource*>(comp.get());
            if (!src || !src->is_playing()) continue;
            // The owner check matters because a new source can be allocated at a deleted one's
            // address.
            auto it = std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) {
                return v.source == src && !v.owner.expired();
            });
            const AudioClip* clip = this->clip(src->clip);
            if (!clip && !clip_pending(src->clip)) {
                if (std::find(reported_.begin(), reported_.end(), src->clip) == reported_.end()) {
                    reported_.push_back(src->clip);
                    if (sv.log) sv.log->write("audio: no clip named '" + src->clip + "' (on '" + obj->path() + "')");
                }
            }
            // A pending clip's voice holds null, so the clip's arrival fails this test and the
            // voice starts over at sample 0.
            if (it != voices_.end() && it->generation == src->play_count() && it->clip == clip) {
                it->seen = true;
                it->loop = src->loop;
                it->gain = std::max(0.0f, src->volume) * listener;
                if (clip && clip->sample_rate > 0) src->position_s = static_cast<double>(it->cursor) / clip->sample_rate;
                if (it->done) {
                    src->finished();
                    it->seen = false;  // removed below
                }
                continue;
            }
            if (it != voices_.end()) voices_.erase(it);  // played again: start over
            Voice v;
            v.owner = comp;
            v.source = src;
            v.generation = src->play_count();
            v.clip = clip;
            v.loop = src->loop;
            // `current` starts at the target, so a new sound keeps its attack instead of fading
            // in.
            v.gain = v.current = std::max(0.0f, src->volume) * listener;
            v.seen = true;
            src->position_s = 0;
            voices_.push_back(std::move(v));
        }
    }
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.seen; }),
                  voices_.end());
}

void MixerCore::render(float* out, int frames) {
    std::fill(out, out + static_cast<std::size_t>(frames) * 2, 0.0f);
    // A gain change crosses over in about 5 ms.
    const float ramp = 1.0f / (0.005f * static_cast<float>(rate_));
    // At 48000 Hz the ramp step is 1/240 per frame: a change from 0 to 1 takes 240 frames, a half
    // change 120.
    for (Voice& v : voices_) {
        if (!v.clip || v.done) continue;
        const auto& s = v.clip->samples;
        // An empty looping clip must be skipped, since wrapping to 0 would still read past its
        // end.
        if (s.empty()) {
            if (!v.loop) v.done = true;
            continue;
        }
        for (int i = 0; i < frames; ++i) {
            if (v.cursor >= s.size()) {
                if (!v.loop) {
                    v.done = true;
                    break;
                }
                v.cursor = 0;
            }
            if (v.current != v.gain) {
                const float d = v.gain - v.current;
                // Within one step the gain snaps to the target, otherwise it would swing around
                // it.
                v.current = std::fabs(d) <= ramp ? v.gain : v.current + (d > 0 ? ramp : -ramp);
            }
            // One clip sample is used per output frame, so pitch is right only when the clip's
            // rate equals the mixer's.
            const float x = s[v.cursor++] * v.current;
            out[2 * i] += x;
            out[2 * i + 1] += x;
        }
        // Catches a clip that ends exactly with the block, so it need not wait for another render.
        if (!v.loop && v.cursor >= s.size()) v.done = true;
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace platform
