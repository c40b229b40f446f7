// The names under which the game keeps its progress and settings in the
// saved-key store. A player's progress is found under these spellings, so
// they never change (mixed case and all).
//
// Integer keys are read with a default (0 where the reader says nothing
// else) and written by key; records (a value with a list of samples) sit in
// the store's table beside them.
#pragma once

#include <string>
#include <string_view>

namespace play {

// The name of an integer of the store.
struct SavedInt {
    std::string_view name;
};

// The name of a record of the store.
struct SavedRecordName {
    std::string name;
};

namespace saved {

// The chosen character (character number, 0 to n - 1); written by the
// character selection arrows.
inline constexpr SavedInt kCurrentPlayer{"Current_player"};
// The course being played (course index, 0 to 9); written by course start.
inline constexpr SavedInt kCurrentLevel{"Current_Level"};
// The highest open course index (0 to 10; 10 opens all ten); raised by a win.
inline constexpr SavedInt kUnlockedLevels{"Unlocked_levels"};
// The quality selector's position (0 to 2).
inline constexpr SavedInt kCurrentQuality{"current_Quality"};
// The fly-over camera of the running intro (its course index).
inline constexpr SavedInt kCurrentCam{"current_cam"};
// Sound off: 0 sound on, 1 all sound muted.
inline constexpr SavedInt kMuted{"Muted"};
// 1 once the controls hint has been shown through a race or dismissed.
inline constexpr SavedInt kControlsHintSeen{"Controls_hint_seen"};

// The ghost switch of the settings: value 1 on, 0 off; on when never written.
inline const SavedRecordName kGhostSwitch{"Ghost"};
// The vibration switch of the settings: value 1 on, 0 off; on when never written.
inline const SavedRecordName kVibrationSwitch{"Vibration"};

// The wallet: value = the player's count of stars (0 to Star_wallet::kCap), no samples.
inline const SavedRecordName kStars{"Stars"};

// A course's best time (value, seconds) and the path of that run (samples x,
// y, z per point): "Course_<course number>", for course index `course`.
inline SavedRecordName course_record(int course) { return {"Course_" + std::to_string(course + 1)}; }

// The outfits bought with stars: value 1 (the layout), samples = the owned
// outfit ids (the free ones are never stored: everyone has them).
inline const SavedRecordName kOutfits{"Outfits"};

// The outfit a runner wears (value = outfit id, no samples):
// "Outfit_<runner number>", for character number `character`.
inline SavedRecordName outfit_record(int character) { return {"Outfit_" + std::to_string(character + 1)}; }

// A friend's run kept to race (see Friend_ghost): value the friend's time
// (s); samples course index, runner number, outfit id, sample period (s),
// then x, y, z per point.
inline const SavedRecordName kChallenge{"Challenge"};

}  // namespace saved

}  // namespace play
