/*
 * Builds the game's sounds as sample buffers from simple oscillators, envelopes and noise.
 * synthesize_clip picks a recipe by name; short effects add notes, drops and noise bursts to a
 * Synth directly, while music goes through render_song, which lays out a Song bar by bar. Sounds
 * are summed in the Synth's buffer, and take() clamps the sum and hands it over as the last step.
 * Noise comes from a generator with a fixed seed in each Synth, so nothing varies from run to run.
 */
#include "platform/audio/audio_clips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {

namespace {

constexpr double kTwoPi = 6.283185307179586;

enum class Wave { Sine, Triangle, Square, Pluck };

// Equal temperament around note 69 = 440 Hz; 12 notes double or halve it, so 81 gives 880 and 57
// gives 220.
double midi_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A buffer that notes are added into. Loops wrap their tails to the start.
class Synth {
public:
    // The length is fixed here and never grows: 0.06 s at 48000 gives 2880 samples.
    Synth(int rate, double seconds, bool loop)
        : rate_(rate), loop_(loop), buf_(static_cast<std::size_t>(std::llround(seconds * rate)), 0.0f) {}

    // Times are in seconds and `dur_s` excludes the release, so a note sounds for dur_s +
    // release_s. `vibrato` is a fraction of the pitch: 0.004 sways it by 0.4 % either way, 5.5
    // times a second.
    void note(double start_s, double dur_s, double hz, Wave wave, float amp, double attack_s = 0.005,
              double release_s = 0.08, double vibrato = 0.0) {
        const std::size_t n = static_cast<std::size_t>((dur_s + release_s) * rate_);
        const std::size_t s0 = static_cast<std::size_t>(start_s * rate_);
        double phase = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate_;
            double env;
            // The level climbs from 0 to 1 in the attack, sinks to 0.75 by dur_s, then falls to 0
            // over the release. The pieces meet at equal levels, since a jump between them would
            // be heard as a click.
            if (t < attack_s) env = t / attack_s;
            else if (t < dur_s) env = 1.0 - 0.25 * (t - attack_s) / std::max(1e-6, dur_s - attack_s);
            else env = 0.75 * std::max(0.0, 1.0 - (t - dur_s) / release_s);
            const double f = hz * (1.0 + vibrato * std::sin(kTwoPi * 5.5 * t));
            // Phase is summed sample by sample instead of computed as f * t, so a swaying pitch
            // bends the wave without breaking it. It is kept in 0..1 because the triangle formula
            // holds only there.
            phase += f / rate_;
            phase -= std::floor(phase);
            double v = 0;
            switch (wave) {
                case Wave::Sine: v = std::sin(kTwoPi * phase); break;
                // Phase 0 gives -1, 0.5 gives 1, and 1 is back at -1.
                case Wave::Triangle: v = 1.0 - 4.0 * std::fabs(phase - 0.5); break;
                // tanh flattens the sine's peaks into a square with rounded edges, peaking at
                // about 0.79.
                case Wave::Square: v = std::tanh(2.5 * std::sin(kTwoPi * phase)) * 0.8; break;
                case Wave::Pluck:
                    // The pluck's own decay multiplies the envelope, so it fades even while the
                    // note is held.
                    v = (std::sin(kTwoPi * phase) + 0.35 * std::sin(2 * kTwoPi * phase)) * std::exp(-t * 6.0);
                    break;
            }
            put(s0 + i, static_cast<float>(v * env * amp));
        }
    }
    // A falling sine: kick drums and thuds.
    void drop(double start_s, double dur_s, double hz_from, double hz_to, float amp) {
        const std::size_t n = static_cast<std::size_t>(dur_s * rate_);
        const std::size_t s0 = static_cast<std::size_t>(start_s * rate_);
        double phase = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate_;
            // The pitch gap shrinks exponentially: a drop from 150 to 48 Hz is near 65 Hz after
            // 0.1 s.
            const double f = hz_to + (hz_from - hz_to) * std::exp(-t * 18.0);
            phase += f / rate_;
            // A 2 ms rise avoids a click at the start; the decay scales with dur_s and is down to
            // about 2 % at the end.
            const double env = std::min(1.0, t / 0.002) * std::exp(-t * 4.0 / dur_s);
            put(s0 + i, static_cast<float>(std::sin(kTwoPi * phase) * env * amp));
        }
    }
    // A burst of filtered noise: hats, snares, impacts.
    void noise(double start_s, double dur_s, float amp, double smooth) {
        const std::size_t n = static_cast<std::size_t>(dur_s * rate_);
        const std::size_t s0 = static_cast<std::size_t>(start_s * rate_);
        double lp = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate_;
            const double white = next_noise();
            // One-pole low-pass: `smooth` near 1 lets almost all the noise through for bright
            // hats, while 0.15 leaves a dull thud.
            lp += (white - lp) * smooth;
            const double env = std::exp(-t * 5.0 / dur_s);
            put(s0 + i, static_cast<float>(lp * env * amp));
        }
    }

    std::vector<float> take() {
        for (float& s : buf_) s = std::clamp(s, -1.0f, 1.0f);
        // The buffer is moved out, so a Synth is used up after this call.
        return std::move(buf_);
    }

private:
    void put(std::size_t i, float v) {
        // An empty buffer has to be caught before the modulo below, which would divide by zero.
        if (buf_.empty()) return;
        if (i >= buf_.size()) {
            if (!loop_) return;
            // In a loop of 100 samples, index 105 lands on 5, so a tail ringing past the end is
            // heard at the start.
            i %= buf_.size();
        }
        buf_[i] += v;
    }
    // Xorshift generator; the state must start nonzero or it would stay zero. The result lies in
    // -1 up to just under 1.
    double next_noise() {
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 17;
        seed_ ^= seed_ << 5;
        return static_cast<double>(seed_) / 2147483648.0 - 1.0;
    }

    int rate_;
    bool loop_;
    std::vector<float> buf_;
    std::uint32_t seed_ = 0x9e3779b9u;
};

// The songs below fill this by position, so the field order matters. The length comes from the
// chords alone: four bars need 32 melody entries, and later ones would wrap onto the start. No
// chord may be empty, as ch[0] is read and the arpeggio takes a modulo by its size.
struct Song {
    double bpm;
    std::vector<std::vector<int>> chords;  // one per bar, MIDI notes (root first)
    std::vector<int> melody;               // one per eighth note, 0 = rest
    Wave lead;
    Wave pad;
    bool drums;
    bool arpeggio;
    float lead_amp;
};

std::vector<float> render_song(const Song& song, int rate) {
    // At 100 bpm a beat is 0.6 s, a bar 2.4 s and four bars 9.6 s.
    const double beat = 60.0 / song.bpm;
    const double bar = beat * 4;
    const double length = bar * static_cast<double>(song.chords.size());
    Synth s(rate, length, true);
    for (std::size_t b = 0; b < song.chords.size(); ++b) {
        const auto& ch = song.chords[b];
        const double t0 = b * bar;
        // bass: root on every eighth, an octave lower
        for (int e = 0; e < 8; ++e) {
            // Two octaves under the listed root, with the fourth and eighth notes one octave up:
            // root 60 plays 36 and 48.
            const int note = ch[0] - 24 + ((e % 4 == 3) ? 12 : 0);
            s.note(t0 + e * beat * 0.5, beat * 0.4, midi_hz(note), Wave::Triangle, 0.22f, 0.004, 0.03);
        }
        if (song.arpeggio) {
            for (int k = 0; k < 16; ++k) {
                // Sixteenths cycle through the chord and the second half of the bar is an octave
                // higher. The cycle is not restarted there: with three notes, k = 8 continues on
                // the third.
                const int note = ch[static_cast<std::size_t>(k) % ch.size()] + (k / 8) * 12;
                s.note(t0 + k * beat * 0.25, beat * 0.2, midi_hz(note), Wave::Pluck, 0.12f, 0.002, 0.1);
            }
        } else {
            for (int note : ch) s.note(t0, bar * 0.95, midi_hz(note), song.pad, 0.05f, 0.08, 0.2);
        }
        if (song.drums) {
            // Kick on beats one and three, snare on two and four, and a short hat halfway through
            // each beat.
            for (int q = 0; q < 4; ++q) {
                const double tq = t0 + q * beat;
                if (q % 2 == 0) s.drop(tq, 0.25, 150, 48, 0.45f);
                else s.noise(tq, 0.16, 0.22f, 0.35);
                s.noise(tq + beat * 0.5, 0.05, 0.08f, 0.9);
            }
        } else {
            for (int q = 0; q < 4; ++q) s.noise(t0 + q * beat + beat * 0.5, 0.04, 0.05f, 0.9);
        }
    }
    for (std::size_t i = 0; i < song.melody.size(); ++i) {
        if (song.melody[i] == 0) continue;
        // `len` stops at 2, so E5 followed by three rests sounds for 1.8 eighths plus release, and
        // E5 followed by another note for 0.9.
        std::size_t len = 1;  // hold through the following rests' first half
        while (i + len < song.melody.size() && song.melody[i + len] == 0 && len < 2) ++len;
        s.note(static_cast<double>(i) * beat * 0.5, beat * 0.5 * static_cast<double>(len) * 0.9,
               midi_hz(song.melody[i]), song.lead, song.lead_amp, 0.01, 0.08, 0.004);
    }
    return s.take();
}

// Note names for the melodies below.
constexpr int C4 = 60, D4 = 62, E4 = 64, F4 = 65, G4 = 67, A4 = 69, B4 = 71, C5 = 72, D5 = 74, E5 = 76, F5 = 77,
              G5 = 79, A5 = 81;

Song menu_song() {
    return {112,
            {{C4, E4, G4}, {A4 - 12, C4, E4}, {F4 - 12, A4 - 12, C4}, {G4 - 12, B4 - 12, D4}},
            {E5, 0, G5, E5, D5, C5, D5, 0, C5, 0, E5, C5, A4, 0, 0, 0, A4, C5, F5, 0, E5, D5, C5, 0, B4, 0, D5, G5, 0, 0, 0, 0},
            Wave::Square, Wave::Triangle, false, false, 0.10f};
}
// The melody is all rests and the arpeggio replaces the pad, so the lead and pad waves here are
// not heard.
Song levels_song() {
    return {100,
            {{F4 - 12, A4 - 12, C4}, {G4 - 12, B4 - 12, D4}, {E4 - 12, G4 - 12, B4 - 12}, {A4 - 12, C4, E4}},
            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
            Wave::Triangle, Wave::Sine, false, true, 0.0f};
}
Song characters_song() {
    return {92,
            {{A4 - 12, C4, E4}, {F4 - 12, A4 - 12, C4}, {C4, E4, G4}, {G4 - 12, B4 - 12, D4}},
            {A4, 0, C5, 0, E5, 0, 0, 0, F4, 0, A4, 0, C5, 0, 0, 0, G4, 0, C5, 0, E5, 0, G5, 0, D5, 0, B4, 0, G4, 0, 0, 0},
            Wave::Sine, Wave::Triangle, false, false, 0.12f};
}
// The note table has naturals only, so sharps are written as + 1: F4 + 1 is 66.
Song race_song() {
    return {140,
            {{E4 - 12, G4 - 12, B4 - 12}, {C4, E4, G4}, {D4, F4 + 1, A4}, {B4 - 12, D4 + 1, F4 + 1}},
            {E5, E5, 0, G5, 0, E5, D5, 0, E5, 0, C5, 0, D5, E5, 0, 0, F5 + 1, 0, A5, 0, F5 + 1, E5, D5, 0, D5 + 1, 0, F5 + 1, 0, B4, 0, 0, 0},
            Wave::Square, Wave::Triangle, true, false, 0.09f};
}

}  // namespace

// synthesize_game_clips works from this list, so a new sound needs both a name here and a branch
// in synthesize_clip; with the name alone it comes out empty.
const std::vector<std::string>& game_clip_names() {
    static const std::vector<std::string> names = {"click", "music_menu", "music_levels", "music_characters",
                                                   "music_race", "win", "lose", "hit",
                                                   "jump", "land", "step", "bump"};
    return names;
}

AudioClip synthesize_clip(const std::string& name, int rate) {
    AudioClip clip;
    clip.name = name;
    clip.sample_rate = rate;
    // Without a positive rate there is no buffer length to compute; the clip keeps its name but
    // has no samples.
    if (rate <= 0) return clip;
    if (name == "click") {
        Synth s(rate, 0.06, false);
        s.note(0, 0.012, 1600, Wave::Sine, 0.5f, 0.0008, 0.03);
        s.noise(0, 0.015, 0.15f, 0.6);
        clip.samples = s.take();
    } else if (name == "hit") {
        Synth s(rate, 0.4, false);
        s.drop(0, 0.35, 180, 42, 0.75f);
        s.noise(0, 0.12, 0.45f, 0.25);
        clip.samples = s.take();
    } else if (name == "jump") {
        // A quick rising whoop.
        Synth s(rate, 0.22, false);
        // Four overlapping notes 30 ms apart, each 1.35 times the last: 320, 432, 583 and 787 Hz.
        for (int i = 0; i < 4; ++i) s.note(i * 0.03, 0.03, 320.0 * std::pow(1.35, i), Wave::Triangle, 0.28f, 0.002, 0.04);
        s.noise(0, 0.05, 0.08f, 0.5);
        clip.samples = s.take();
    } else if (name == "land") {
        // A soft thump with a scuff.
        Synth s(rate, 0.2, false);
        s.drop(0, 0.16, 120, 45, 0.5f);
        s.noise(0, 0.08, 0.22f, 0.2);
        clip.samples = s.take();
    } else if (name == "step") {
        // A short, dull footfall: quiet, so many in a row do not tire.
        Synth s(rate, 0.08, false);
        s.drop(0, 0.06, 95, 55, 0.22f);
        s.noise(0, 0.035, 0.12f, 0.15);
        clip.samples = s.take();
    } else if (name == "bump") {
        // Two bodies meeting: a hollow knock.
        Synth s(rate, 0.18, false);
        s.drop(0, 0.12, 260, 110, 0.45f);
        s.note(0, 0.03, 210, Wave::Square, 0.12f, 0.001, 0.05);
        s.noise(0, 0.04, 0.18f, 0.4);
        clip.samples = s.take();
    } else if (name == "win") {
        Synth s(rate, 2.2, false);
        const int notes[] = {C5, E5, G5, C5 + 12};
        // The run's last note starts at 0.39 s and fades out at 0.56 s, just as the chord enters
        // at 0.55 s.
        for (int i = 0; i < 4; ++i) s.note(i * 0.13, 0.12, midi_hz(notes[i]), Wave::Square, 0.22f, 0.004, 0.05);
        for (int n : {C5, E5, G5, C5 + 12}) s.note(0.55, 1.0, midi_hz(n), Wave::Triangle, 0.14f, 0.01, 0.5, 0.004);
        s.drop(0.55, 0.3, 160, 50, 0.35f);
        s.noise(0.55, 0.5, 0.1f, 0.9);
        clip.samples = s.take();
    } else if (name == "lose") {
        Synth s(rate, 2.0, false);
        const int notes[] = {G4, F4 + 1, F4, E4};
        // Four falling semitones, 67 to 64; the last starts at 0.96 s, is held longer and wavers,
        // joined by the two low notes below.
        for (int i = 0; i < 4; ++i)
            s.note(i * 0.32, i == 3 ? 0.8 : 0.28, midi_hz(notes[i]), Wave::Triangle, 0.3f, 0.01, 0.2, i == 3 ? 0.012 : 0.0);
        for (int n : {C4 - 12, G4 - 24}) s.note(0.96, 0.8, midi_hz(n), Wave::Sine, 0.18f, 0.01, 0.3);
        clip.samples = s.take();
    } else if (name == "music_menu") {
        clip.samples = render_song(menu_song(), rate);
        clip.loopable = true;
    } else if (name == "music_levels") {
        clip.samples = render_song(levels_song(), rate);
        clip.loopable = true;
    } else if (name == "music_characters") {
        clip.samples = render_song(characters_song(), rate);
        clip.loopable = true;
    } else if (name == "music_race") {
        clip.samples = render_song(race_song(), rate);
        clip.loopable = true;
    }
    return clip;
}

std::vector<AudioClip> synthesize_game_clips(int rate) {
    std::vector<AudioClip> out;
    for (const auto& n : game_clip_names()) out.push_back(synthesize_clip(n, rate));
    return out;
}

}  // namespace platform
