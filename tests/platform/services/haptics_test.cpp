// Vibration patterns as a device takes them: cut to the limits, and started
// buzz by buzz on motors that only take "buzz for this long".
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/services/haptics.h"

namespace {

using platform::Haptics;
using platform::HapticTimeline;

TEST(HapticSteps, AreCutToTheLimitsAndEndOnABuzz) {
    struct Case {
        std::vector<int> given, kept;
    };
    std::vector<int> long_list(Haptics::kMaxSteps + 9, 10);
    std::vector<int> cut(Haptics::kMaxSteps - 1, 10);  // 32 steps end on a pause: 31 kept
    const Case cases[] = {
        {{}, {}},
        {{60}, {60}},
        {{60, 40}, {60}},                          // a pause at the end buzzes nothing
        {{70, 60, 70}, {70, 60, 70}},
        {{-5, 20, 99999}, {0, 20, Haptics::kMaxStepMs}},
        {long_list, cut},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::haptic_steps(c.given), c.kept) << c.given.size() << " steps";
}

TEST(HapticTimeline, StartsEachBuzzOnceWhenItsTimeComes) {
    // Buzz 100, pause 50, buzz 30, pause 20, buzz 200: buzzes at 0, 150 and 200.
    struct Ask {
        double at_ms;
        int buzz_ms;
    };
    struct Case {
        const char* what;
        std::vector<Ask> asks;
    };
    const Case cases[] = {
        {"asked each frame", {{0, 100}, {16, 0}, {140, 0}, {150, 30}, {166, 0}, {200, 200}, {216, 0}, {900, 0}}},
        {"asked late: what is left", {{10, 90}, {160, 20}, {250, 150}}},
        {"a buzz missed whole is skipped", {{0, 100}, {190, 0}, {201, 199}}},
        {"one long wait", {{1000, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HapticTimeline t;
        t.start({100, 50, 30, 20, 200});
        for (const Ask& a : c.asks) EXPECT_EQ(t.due(a.at_ms), a.buzz_ms) << "at " << a.at_ms << " ms";
        EXPECT_TRUE(t.done());
    }
}

TEST(HapticTimeline, ANewStartReplacesThePatternAndAnEmptyOneIsDoneAtOnce) {
    HapticTimeline t;
    t.start({100, 50, 100});
    EXPECT_EQ(t.due(0), 100);
    t.start({40});
    EXPECT_EQ(t.due(0), 40);
    EXPECT_TRUE(t.done());
    t.start({});
    EXPECT_TRUE(t.done());
    EXPECT_EQ(t.due(0), 0);
}

}  // namespace
