// The spellings under which players' progress and settings are stored: a
// renamed constant would leave every installed game's saves behind.
#include <gtest/gtest.h>

#include <string>

#include "play/saved_key_names.h"

namespace {

// Compares each constant with a spelling typed out here, so renaming a constant or its text fails
// the test. The record functions count from zero while the stored names count from one:
// course_record(9) is "Course_10", without padding.
TEST(SavedKeyNames, EachKeyKeepsTheSpellingItIsStoredUnder) {
    struct Case {
        // An owned copy, so a case does not depend on how long the record a function returns
        // lives.
        std::string name;
        const char* stored;
    };
    const Case cases[] = {
        {std::string(play::saved::kCurrentPlayer.name), "Current_player"},
        {std::string(play::saved::kCurrentLevel.name), "Current_Level"},
        {std::string(play::saved::kUnlockedLevels.name), "Unlocked_levels"},
        {std::string(play::saved::kCurrentQuality.name), "current_Quality"},
        {std::string(play::saved::kCurrentCam.name), "current_cam"},
        {std::string(play::saved::kMuted.name), "Muted"},
        {std::string(play::saved::kControlsHintSeen.name), "Controls_hint_seen"},
        {play::saved::kGhostSwitch.name, "Ghost"},
        {play::saved::kVibrationSwitch.name, "Vibration"},
        {play::saved::course_record(0).name, "Course_1"},
        {play::saved::course_record(9).name, "Course_10"},
        {play::saved::kOutfits.name, "Outfits"},
        {play::saved::outfit_record(0).name, "Outfit_1"},
        {play::saved::outfit_record(3).name, "Outfit_4"},
    };
    // The name is a std::string, so the comparison is by characters and case, not by address.
    for (const Case& c : cases) EXPECT_EQ(c.name, c.stored);
}

}  // namespace
