// The sound device with SDL's dummy driver: the game's clips are made away
// from the frame and handed over by update().
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/audio_clips.h"
#include "platform/audio/audio_source.h"
#include "platform/window/audio_device.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

TEST(AudioDevice, EveryGameClipArrivesAndASourceStartedBeforeItsClipPlaysIt) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    TestWorld w;
    auto& o = w.object("Speaker");
    auto& source = w.add<AudioSource>(o);
    source.clip = game_clip_names().back();  // made last
    source.loop = true;
    w.build(o);
    AudioMixer mixer(&w.log);
    source.play();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!mixer.clips_ready() && std::chrono::steady_clock::now() < give_up) {
        mixer.update(*w.scene, 1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(mixer.clips_ready());
    mixer.update(*w.scene, 1.0f / 60.0f);
    for (const auto& name : game_clip_names()) {
        const AudioClip* clip = mixer.core().clip(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_EQ(clip->samples, synthesize_clip(name, mixer.core().sample_rate()).samples) << name;
        EXPECT_FALSE(mixer.core().clip_pending(name)) << name;
    }
    EXPECT_EQ(mixer.core().voice_count(), 1u);
    EXPECT_TRUE(source.is_playing());
    for (const auto& line : w.log.take_new()) EXPECT_EQ(line.find("no clip named"), std::string::npos) << line;
}

// Closing the device while clips are still being made neither hangs nor crashes.
TEST(AudioDevice, ClosesAtOnceWhileClipsAreBeingMade) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (int i = 0; i < 3; ++i) AudioMixer mixer;
}

}  // namespace
