// The runner's own sounds on the test course, from real motion: footfalls
// while running (none standing), one jump and one landing per jump, a bump on
// running into a racer; and all of it silent when the sound is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/audio_clips.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "play/test_course_engine.h"

using namespace play_test;

namespace {

using platform::AudioSource;

// Holds either raw play counts or the lowest and highest counts a case accepts.
struct Heard {
    int jump, land, step, bump;
};

// Play counts run on from the start of the engine, so a caller that wants one stretch of play
// subtracts an earlier reading.
Heard heard(TestCourseEngine& c) {
    auto n = [&](const char* path) { return c.at(path).get<AudioSource>()->play_count(); };
    return {n("Sounds/Jump"), n("Sounds/Land"), n("Sounds/Step"), n("Sounds/Bump")};
}

TEST(RunnerSounds, EachMoveOfTheRunnerSoundsAsItHappens) {
    struct Case {
        const char* name;
        float move_x, move_y;
        int jumps;             // pressed, 1.3 s apart (a jump lasts about 1 s)
        Heard at_least, at_most;
    };
    // Thirteen metres in 8 to 10 footfalls is one step per 1.3 to 1.6 m. The zeros in both bounds
    // make any stray sound fail the case.
    const Case cases[] = {
        {"standing", 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"running 2.6 s (13 m)", 0, 1, 0, {0, 0, 8, 0}, {0, 0, 10, 0}},
        {"two jumps on the spot", 0, 0, 2, {2, 2, 0, 0}, {2, 2, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestCourseEngine c;
        c.seconds(0.5f);
        // Taken after half a second of settling, so sounds from the start-up are not charged to
        // the move.
        const Heard before = heard(c);
        c.move(k.move_x, k.move_y);
        for (int j = 0; j < k.jumps; ++j) {
            c.engine->input().jump = true;
            c.seconds(1.3f);
        }
        // Tops each case up to 2.6 s: two jumps have used 2 x 1.3 s and leave nothing, the others
        // wait the full time.
        c.seconds(2.6f - 1.3f * static_cast<float>(k.jumps));
        const Heard h = heard(c);
        // got, lo, hi and what share one index, so their order must stay the same.
        const int got[] = {h.jump - before.jump, h.land - before.land, h.step - before.step, h.bump - before.bump};
        const int lo[] = {k.at_least.jump, k.at_least.land, k.at_least.step, k.at_least.bump};
        const int hi[] = {k.at_most.jump, k.at_most.land, k.at_most.step, k.at_most.bump};
        const char* what[] = {"jump", "land", "step", "bump"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_GE(got[i], lo[i]) << what[i];
            EXPECT_LE(got[i], hi[i]) << what[i];
        }
    }
}

TEST(RunnerSounds, RunningIntoARacerBumpsOnce) {
    TestCourseEngine c;
    c.seconds(0.5f);
    platform::SceneObject& racer = c.at("Racers/Racer_1_1");
    const platform::Vec3 r = racer.position();
    c.runner().set_position({r.x, 0, r.z + 1.2f});  // just ahead of a racer, facing it
    c.move(0, -1);
    // Stops on the first frame with a bump, so the 0.3 s below starts at the contact.
    ASSERT_TRUE(c.run_until([&] { return heard(c).bump > 0; }, 1.5f)) << "no bump";
    c.seconds(0.3f);  // still pressed against it: no second bump
    EXPECT_EQ(heard(c).bump, 1);
}

TEST(RunnerSounds, TheRunnersSoundsAreSilentWhenTheSoundIsOff) {
    // The run with sound on is the control: it shows that the moves are audible, so silence in the
    // muted run comes from the volume.
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "sound on");
        TestCourseEngine c;
        platform::MixerCore mixer(8000);
        // The clips are made at the mixer's own rate of 8000.
        for (const char* clip : {"jump", "land", "step", "bump"}) mixer.add_clip(platform::synthesize_clip(clip, 8000));
        c.engine->services().audio->listener_volume = muted ? 0.0f : 1.0f;
        c.seconds(0.5f);
        c.move(0, 1);
        c.engine->input().jump = true;
        float peak = 0;
        // One 1/60 s frame of two channels: 266 floats, rendered as 133 sample pairs.
        std::vector<float> out(2 * 8000 / 60);
        // Ninety frames are 1.5 s, long enough for the jump of about 1 s and its landing.
        for (int f = 0; f < 90; ++f) {
            c.frames(1);
            // Synced after the frame and before rendering, so the block reflects the sources as
            // that frame left them.
            mixer.sync(c.scene());
            mixer.render(out.data(), static_cast<int>(out.size() / 2));
            for (float s : out) peak = std::max(peak, std::fabs(s));
        }
        if (muted) {
            EXPECT_EQ(peak, 0.0f);
        } else {
            EXPECT_GT(peak, 0.05f);
        }
    }
}

}  // namespace
