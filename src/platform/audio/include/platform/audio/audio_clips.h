// The game's sounds, synthesised at start-up from oscillators and envelopes,
// so the game ships no sound files. Mono float samples in -1..1; the same
// sample rate always gives the same samples.
//
// Clips: "click" (button), "music_menu", "music_levels", "music_characters",
// "music_race" (seamless loops), "win" and "lose" (jingles), "hit" (a thud),
// and the runner's own: "jump", "land", "step" (a footfall), "bump" (into a racer).
#pragma once

#include <string>
#include <vector>

namespace platform {

struct AudioClip {
    std::string name;
    int sample_rate = 48000;
    std::vector<float> samples;  // mono
    bool loopable = false;       // written to wrap without a seam
    double duration_s() const { return sample_rate > 0 ? static_cast<double>(samples.size()) / sample_rate : 0.0; }
};

const std::vector<std::string>& game_clip_names();
// One clip by name; an empty clip for an unknown name.
AudioClip synthesize_clip(const std::string& name, int sample_rate);
std::vector<AudioClip> synthesize_game_clips(int sample_rate);

}  // namespace platform
