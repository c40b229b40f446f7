// The player's outfits in the save: which are owned, which each runner
// wears, and buying one with stars.
//
// Records (see saved_key_names.h): "Outfits" holds the bought ids, and
// "Outfit_<runner number>" the id that runner wears. Both are read afresh at
// each use. Damage (a hand edit, another program, another version) is
// reported in the log with the record's name and read safely: an "Outfits"
// of another layout, or with more samples than could ever be bought, owns
// nothing; an id in it that is not a whole number of the catalogue is passed
// over; a worn id that is not a whole number, not in the catalogue or not
// owned reads as outfit 0. So an id not in the catalogue is never worn.
#pragma once

#include <vector>

namespace platform {
class SavedKeys;
class DebugLog;
}  // namespace platform

namespace play {

class Star_wallet;

// What a press of "Buy" did.
enum class Outfit_buy {
    Bought,   // the stars were taken and the outfit is owned from now on
    Free,     // a free outfit: owned already, nothing taken
    Owned,    // bought before: nothing taken
    Short,    // too few stars: nothing changed
    Unknown,  // not in the catalogue: nothing changed
};

// The ids owned, in catalogue order: every free outfit and the bought ones.
std::vector<int> owned_outfits(const platform::SavedKeys& keys, platform::DebugLog* log);
bool owns_outfit(const platform::SavedKeys& keys, platform::DebugLog* log, int id);

// The outfit character number `character` wears (0 when none is kept or the
// kept one is damaged).
int worn_outfit(const platform::SavedKeys& keys, platform::DebugLog* log, int character);
// Keeps `id` as what `character` wears, if it is owned; false (nothing
// written) otherwise.
bool wear_outfit(platform::SavedKeys& keys, platform::DebugLog* log, int character, int id);

// Buys outfit `id` with the wallet's stars and keeps it. The wallet is left
// alone unless the outfit is bought.
Outfit_buy buy_outfit(platform::SavedKeys& keys, platform::DebugLog* log, Star_wallet& wallet, int id);

}  // namespace play
