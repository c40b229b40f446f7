#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/render/render_scale.h"

using namespace platform;

namespace {

// A device whose frame at scale s costs fixed_ms + pixels_ms * s^2, held at
// a display's refresh (paced_ms) when it is quicker than that.
struct Load {
    float fixed_ms;
    float pixels_ms;
    float paced_ms = 0;  // 0: not paced
    float at(float s) const { return std::max(fixed_ms + pixels_ms * s * s, paced_ms); }
};

struct Trace {
    std::vector<float> scales;  // the scale after each second
    int changes = 0;
    int changes_after_settling = 0;  // after the first `settle_s` seconds
};

// `seconds` of 60 frames a second (as fed), the load at second t given by `load`.
Trace run(RenderScaleController& c, int seconds, const std::function<Load(int)>& load, int settle_s = 15) {
    Trace r;
    for (int t = 0; t < seconds; ++t) {
        const Load l = load(t);
        float fed_ms = 0;
        while (fed_ms < 1000.0f) {
            const float ms = l.at(c.scale());
            fed_ms += ms;
            if (c.feed(ms)) {
                ++r.changes;
                if (t >= settle_s) ++r.changes_after_settling;
            }
        }
        r.scales.push_back(c.scale());
    }
    return r;
}

RenderScaleRules rules(float floor, float start) {
    RenderScaleRules r;
    r.floor = floor;
    r.start = start;
    return r;
}

TEST(RenderScale, FollowsTheFrameTimeWithinFloorAndOne) {
    const struct Case {
        const char* name;
        float floor, start;
        Load load;
        float settles_at_least, settles_at_most;  // the scale at the end
    } cases[] = {
        // 40 ms at full size, mostly pixels: down to where 60 fps fit.
        {"heavy pixels step down", 0.4f, 1.0f, {4, 36}, 0.55f, 0.75f},
        // Fixed costs over the budget: no scale helps; the floor, no lower.
        {"fixed costs over budget: the floor", 0.4f, 1.0f, {25, 10}, 0.4f, 0.4f},
        // Light frames at a low start: up to full size.
        {"room: up to one", 0.4f, 0.5f, {3, 8}, 1.0f, 1.0f},
        // Paced by the display at 60 Hz with room: probes climb to one.
        {"paced with room: probed up to one", 0.4f, 0.6f, {2, 8, 16.67f}, 1.0f, 1.0f},
        // Paced, and full size would not fit: stays below, at the budget.
        {"paced at capacity", 0.4f, 0.6f, {4, 24, 16.67f}, 0.6f, 0.8f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RenderScaleController c(rules(k.floor, k.start));
        const Trace r = run(c, 120, [&](int) { return k.load; });
        for (float s : r.scales) {
            EXPECT_GE(s, k.floor - 1e-4f);
            EXPECT_LE(s, 1.0f + 1e-4f);
        }
        EXPECT_GE(r.scales.back(), k.settles_at_least - 1e-4f);
        EXPECT_LE(r.scales.back(), k.settles_at_most + 1e-4f);
        // Settled: where it ends, frames fit (or the floor was reached).
        if (r.scales.back() > k.floor + 1e-4f) {
            EXPECT_LE(k.load.at(r.scales.back()), 1000.0f / 60.0f * 1.12f);
        }
    }
}

// A steady load does not make it hunt: between the scale that fits and the
// one above that does not, it settles, trying the one above rarely and
// never twice within the first hold.
TEST(RenderScale, SteadyLoadsSettleWithoutHunting) {
    const Load loads[] = {
        {4, 30},                // pixel-bound, not paced
        {4, 24, 16.67f},        // paced at 60 Hz, the step above just too slow
        {6, 11.5f},             // right at the edge of the budget at full size
        {2, 40, 16.67f},
        {12, 9, 16.67f},
    };
    for (const Load& l : loads) {
        SCOPED_TRACE(::testing::Message() << l.fixed_ms << " + " << l.pixels_ms << " s^2");
        RenderScaleController c(rules(0.4f, 1.0f));
        const Trace r = run(c, 300, [&](int) { return l; });
        // After settling, in four and three quarter minutes: at most a few
        // probes of the scale above, each undone a second later.
        EXPECT_LE(r.changes_after_settling, 6);
        int flips_in_first_hold = 0;
        for (int t = 16; t < 16 + 30; ++t) flips_in_first_hold += r.scales[t] != r.scales[t - 1];
        EXPECT_LE(flips_in_first_hold, 2);
    }
}

// A display's refresh paces the frames, so a frame that misses it takes two:
// every `every`-th frame costs `extra_ms` more than the others. The median
// sits at the refresh while the frames that miss it push the 95th percentile
// to two refreshes; the scale goes down until they fit. A rare heavy frame
// (one a second) and hitches far over the budget move nothing.
TEST(RenderScale, FramesThatMissTheRefreshStepItDown) {
    constexpr float kRefresh = 1000.0f / 60.0f;
    const struct Case {
        const char* name;
        float floor, start;
        float fixed_ms, pixels_ms;
        int every;
        float extra_ms;
        float settles_at_least, settles_at_most;
    } cases[] = {
        // One in ten 5 ms heavier: at 0.8 the heavy ones take two refreshes.
        {"one in ten late: down until they fit", 0.35f, 0.8f, 2, 20, 10, 5, 0.5f, 0.65f},
        // The same from below: probes up stop where the heavy ones fit.
        {"one in ten late: probes stop below", 0.35f, 0.5f, 2, 20, 10, 5, 0.5f, 0.65f},
        // One a second 30 ms heavier (a collection): not a tail; up to one.
        {"one a second: ignored", 0.35f, 0.6f, 2, 8, 60, 30, 1.0f, 1.0f},
        // One in ten 150 ms heavier (a loading screen's hitches): no scale
        // would save them; up to one.
        {"hitches are not late", 0.35f, 0.6f, 2, 8, 10, 150, 1.0f, 1.0f},
        // Late whatever the scale: the floor, no lower.
        {"late at the floor", 0.35f, 0.6f, 14, 8, 5, 10, 0.35f, 0.35f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RenderScaleController c(rules(k.floor, k.start));
        int changes_late = 0, late_seconds = 0;
        long frame = 0;
        for (int t = 0; t < 180; ++t) {
            std::vector<float> second;
            for (float fed = 0; fed < 1000.0f; ++frame) {
                const float s = c.scale();
                const float cost = k.fixed_ms + k.pixels_ms * s * s + (frame % k.every == 0 ? k.extra_ms : 0.0f);
                const float ms = std::ceil(cost / kRefresh - 1e-3f) * kRefresh;
                fed += ms;
                second.push_back(ms);
                if (c.feed(ms) && t >= 120) ++changes_late;
            }
            // Missed the refresh (a hitch is not one a smaller scene would save).
            const auto late = std::count_if(second.begin(), second.end(),
                                            [](float ms) { return ms > kRefresh * 1.5f && ms < kRefresh * 4; });
            if (t >= 120 && late * 20 > static_cast<long>(second.size())) ++late_seconds;
        }
        EXPECT_GE(c.scale(), k.settles_at_least - 1e-4f);
        EXPECT_LE(c.scale(), k.settles_at_most + 1e-4f);
        EXPECT_LE(changes_late, 4);  // settled: a rare probe, undone
        if (c.scale() > k.floor + 1e-4f) {
            EXPECT_LE(late_seconds, 4);  // of the last minute: the probes' seconds at most
        }
    }
}

TEST(RenderScale, LoadThatComesAndGoes) {
    RenderScaleController c(rules(0.4f, 1.0f));
    const Load light{3, 8}, heavy{4, 40};
    const Trace r = run(c, 120, [&](int t) { return t >= 20 && t < 50 ? heavy : light; });
    EXPECT_FLOAT_EQ(r.scales[19], 1.0f);
    EXPECT_LT(r.scales[30], 0.8f);                     // stepped down under load
    EXPECT_LE(heavy.at(r.scales[45]), 1000.0f / 60.0f * 1.12f);
    EXPECT_FLOAT_EQ(r.scales.back(), 1.0f);            // and back up once it is gone
}

TEST(RenderScale, HitchesAndBadTimesAreIgnoredAndAPinHolds) {
    RenderScaleController c(rules(0.4f, 1.0f));
    // A 300 ms hitch every second among light frames: the median does not see it.
    for (int i = 0; i < 600; ++i) EXPECT_FALSE(c.feed(i % 60 == 0 ? 300.0f : 8.0f));
    for (float bad : {0.0f, -5.0f, NAN, INFINITY}) EXPECT_FALSE(c.feed(bad));
    EXPECT_FLOAT_EQ(c.scale(), 1.0f);

    c.pin(0.75f);
    EXPECT_TRUE(c.pinned());
    for (int i = 0; i < 600; ++i) EXPECT_FALSE(c.feed(80.0f));
    EXPECT_FLOAT_EQ(c.scale(), 0.75f);
    c.pin(5.0f);
    EXPECT_FLOAT_EQ(c.scale(), 1.0f);  // clamped
    c.pin(0);  // back to following the frame time
    EXPECT_FALSE(c.pinned());
    bool changed = false;
    for (int i = 0; i < 120; ++i) changed |= c.feed(80.0f);
    EXPECT_TRUE(changed);
    EXPECT_LT(c.scale(), 1.0f);
}

}  // namespace
