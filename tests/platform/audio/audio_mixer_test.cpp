/*
 * Checks the software mixer against scene audio sources by measuring the samples it renders, then
 * checks the synthesised game sounds on their own. A test starts a source with play, calls sync so
 * the mixer picks up the scene's state, and renders interleaved stereo into a buffer. Changes to a
 * source or to the listener volume are therefore followed by a sync before the output is judged.
 * Constant-level clips turn loudness checks into simple products.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/audio_clips.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

constexpr int kRate = 8000;

// A clip of constant level, so mixed output is easy to predict.
AudioClip flat(const std::string& name, float level, int samples) {
    AudioClip c;
    c.name = name;
    c.sample_rate = kRate;
    c.samples.assign(static_cast<std::size_t>(samples), level);
    return c;
}

// Uses magnitudes, so negative samples count too. An empty buffer gives 0, the same as silence.
float peak(const std::vector<float>& v) {
    float p = 0;
    for (float s : v) p = std::max(p, std::fabs(s));
    return p;
}

struct MixerWorld {
    TestWorld w;
    MixerCore mixer{kRate};
    AudioSource* source = nullptr;

    explicit MixerWorld(const std::string& clip, bool loop = false, float volume = 1.0f) {
        // The tone is registered whatever name the source is given, so a test can name a clip the
        // mixer does not have. It is 800 samples long at this rate.
        mixer.add_clip(flat("tone", 0.5f, kRate / 10));  // 0.1 s
        auto& o = w.object("Speaker");
        source = &w.add<AudioSource>(o);
        source->clip = clip;
        source->loop = loop;
        source->volume = volume;
        w.build(o);
    }
    // Renders `frames` stereo frames after letting the gain ramp settle.
    std::vector<float> render(int frames) {
        // Two floats per frame, so 160 frames (20 ms) take 320 floats. These discarded frames
        // still move the voices forward, so each call uses up 160 frames more than asked.
        std::vector<float> warm(static_cast<std::size_t>(2 * kRate / 50));
        mixer.render(warm.data(), kRate / 50);
        std::vector<float> out(static_cast<std::size_t>(2 * frames));
        mixer.render(out.data(), frames);
        return out;
    }
};

TEST(MixerCore, SourceVolumeTimesListenerVolumeScalesTheMix) {
    struct Case {
        float source, listener, expected_peak;
    };
    // The expected peak is 0.5 × source × listener, for example 0.5 × 1 × 0.2 = 0.1. The last case
    // shows the listener volume capped at 1, since 3 gives the same 0.5 as 1.
    for (const Case& c : {Case{1, 1, 0.5f}, Case{0.5f, 1, 0.25f}, Case{1, 0.2f, 0.1f}, Case{1, 0, 0}, Case{1, 3, 0.5f}}) {
        MixerWorld m("tone", /*loop=*/true, c.source);
        m.w.audio.listener_volume = c.listener;
        m.source->play();
        m.mixer.sync(*m.w.scene);
        EXPECT_NEAR(peak(m.render(200)), c.expected_peak, 1e-3) << "source " << c.source << " listener " << c.listener;
    }
}

TEST(MixerCore, AOneShotFinishesAndALoopKeepsPlaying) {
    for (bool loop : {false, true}) {
        MixerWorld m("tone", loop);
        m.source->play();
        m.mixer.sync(*m.w.scene);
        m.render(kRate / 5);  // twice the clip's length
        // Only sync is handed the scene, so it runs again before the source's state and the voice
        // count are compared.
        m.mixer.sync(*m.w.scene);
        EXPECT_EQ(m.source->is_playing(), loop) << (loop ? "loop" : "one-shot");
        EXPECT_EQ(m.mixer.voice_count(), loop ? 1u : 0u);
    }
}

TEST(MixerCore, StoppingOrHidingASourceCutsItsVoice) {
    MixerWorld m("tone", true);
    m.source->play();
    m.mixer.sync(*m.w.scene);
    ASSERT_EQ(m.mixer.voice_count(), 1u);
    m.source->object().set_active(false);
    m.mixer.sync(*m.w.scene);
    EXPECT_EQ(m.mixer.voice_count(), 0u);
    // Exactly zero is expected because render throws away its first 20 ms, where any fade-out
    // could still sound.
    EXPECT_EQ(peak(m.render(100)), 0.0f);
}

TEST(MixerCore, AnUnknownClipPlaysSilenceAndIsReportedOnce) {
    MixerWorld m("no_such_clip", true);
    m.source->play();
    // Repeated syncs would repeat the message if it were logged each time the lookup fails.
    for (int i = 0; i < 3; ++i) m.mixer.sync(*m.w.scene);
    EXPECT_EQ(peak(m.render(100)), 0.0f);
    const auto lines = m.w.log.take_new();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("no clip named 'no_such_clip'") != std::string::npos; }),
              1);
}

// A clip still being made is not an unknown clip: its source waits without a
// report, and when the clip comes it plays from its first sample.
TEST(MixerCore, ASourceOfAClipStillBeingMadeWaitsAndStartsFromTheBeginning) {
    MixerWorld m("later", /*loop=*/false);
    m.mixer.expect_clip("later");
    EXPECT_TRUE(m.mixer.clip_pending("later"));
    m.source->play();
    // Each pass covers 160 + 800 = 960 frames. Three passes make 2880, more than the 1600 samples
    // the clip will have, so a source that had been advancing would already be finished.
    for (int i = 0; i < 3; ++i) {
        m.mixer.sync(*m.w.scene);
        EXPECT_EQ(peak(m.render(kRate / 10)), 0.0f);  // longer than the clip: a voice that ran would end
    }
    EXPECT_TRUE(m.source->is_playing());
    AudioClip ramp = flat("later", 0.0f, kRate / 5);
    // A rising level shows the playback position: sample i holds 0.5 × (i + 1) / 1600, so the
    // first ten stay near 0.003 and 0.01 is reached only at the 32nd.
    for (std::size_t i = 0; i < ramp.samples.size(); ++i) ramp.samples[i] = 0.5f * static_cast<float>(i + 1) / ramp.samples.size();
    m.mixer.add_clip(ramp);
    EXPECT_FALSE(m.mixer.clip_pending("later"));
    m.mixer.sync(*m.w.scene);
    EXPECT_EQ(m.source->position_s, 0.0);
    std::vector<float> out(2 * 10);
    // Calls the mixer directly, because the helper's warm-up would swallow the first 160 samples,
    // where the ramp has already climbed to 0.05.
    m.mixer.render(out.data(), 10);
    EXPECT_LT(peak(out), 0.01f);  // the quiet start of the ramp, not somewhere in it
    const auto lines = m.w.log.take_new();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("no clip named") != std::string::npos; }));
}

TEST(AudioClips, TheGameSoundsAreSynthesisedAudibleAndRepeatable) {
    const auto& names = game_clip_names();
    // The comparison covers order as well as content, so adding, removing or moving a name means
    // updating this list.
    EXPECT_EQ(names, (std::vector<std::string>{"click", "music_menu", "music_levels", "music_characters", "music_race",
                                               "win", "lose", "hit", "jump", "land", "step", "bump"}));
    for (const auto& name : names) {
        const AudioClip a = synthesize_clip(name, kRate);
        const AudioClip b = synthesize_clip(name, kRate);
        ASSERT_FALSE(a.samples.empty()) << name;
        EXPECT_EQ(a.samples, b.samples) << name << " is not the same twice";
        EXPECT_GT(peak(a.samples), 0.05f) << name << " is nearly silent";
        EXPECT_LE(peak(a.samples), 1.0f) << name << " clips";
        // rfind with position 0 matches only at the start of the name, so the music_ clips must be
        // loopable and the others must not.
        EXPECT_EQ(a.loopable, name.rfind("music_", 0) == 0) << name;
        if (a.loopable) {
            // A loop wraps without a click: the last sample leads smoothly into the first.
            EXPECT_LT(std::fabs(a.samples.back() - a.samples.front()), 0.1f) << name;
        }
    }
    // An unknown name yields a clip without samples rather than an error, so callers can test for
    // emptiness.
    EXPECT_TRUE(synthesize_clip("no_such_clip", kRate).samples.empty());
}

}  // namespace
