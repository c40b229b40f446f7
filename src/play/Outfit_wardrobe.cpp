/*
 * Reads and writes which outfits the player has bought and which one each runner wears. Owning a
 * free outfit is not stored but follows from its price of 0, so the record lists bought ids only.
 * Readers check stored numbers against the catalogue, and a worn id against ownership as well.
 * Buying takes the stars first and writes the record after.
 */
#include "play/Outfit_wardrobe.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>

#include "platform/services/debug_log.h"
#include "platform/services/saved_keys.h"
#include "play/Outfit_catalog.h"
#include "play/Star_wallet.h"
#include "play/saved_key_names.h"

namespace play {

namespace {

// Stored as the record's value to mark how its samples are laid out; a change of layout needs a
// new number, and bought() then takes old records as owning nothing.
constexpr double kOutfitsLayout = 1;

void report(platform::DebugLog* log, const std::string& what) {
    if (log) log->write(what);
}

std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// `v` as an outfit id of the catalogue, or nothing.
std::optional<int> catalogue_id(double v) {
    // The range is tested before the cast, as converting a double that does not fit an int is
    // undefined. 2.5 fails the floor test; 6 passes this line but is refused by find_outfit, since
    // the ids end at 5.
    if (!std::isfinite(v) || v != std::floor(v) || v < 0 || v > 1e6) return std::nullopt;
    const int id = static_cast<int>(v);
    if (!find_outfit(id)) return std::nullopt;
    return id;
}

// The bought ids as stored, damage passed over and reported.
std::vector<int> bought(const platform::SavedKeys& keys, platform::DebugLog* log) {
    const auto r = keys.record(saved::kOutfits.name);
    std::vector<int> ids;
    if (!r) return ids;
    const std::string where = "record \"" + saved::kOutfits.name + "\"";
    // Bought ids are written without duplicates, so a list longer than the catalogue, say 7
    // samples for 6 outfits, cannot come from buy_outfit.
    if (r->value != kOutfitsLayout || r->samples.size() > outfit_catalog().size()) {
        report(log, where + ": value " + number(r->value) + " with " + std::to_string(r->samples.size()) +
                        " samples is not a list of outfits; no bought outfit is owned");
        return ids;
    }
    for (float s : r->samples) {
        const auto id = catalogue_id(s);
        if (id) ids.push_back(*id);
        else report(log, where + ": " + number(s) + " is not an outfit of the catalogue; passed over");
    }
    return ids;
}

}  // namespace

std::vector<int> owned_outfits(const platform::SavedKeys& keys, platform::DebugLog* log) {
    const std::vector<int> paid = bought(keys, log);
    std::vector<int> ids;
    // Walking the catalogue instead of the bought list gives its order and drops duplicates:
    // stored samples 4, 2, 2 yield 0, 1, 2, 4.
    for (const Outfit& o : outfit_catalog()) {
        if (o.price == 0 || std::find(paid.begin(), paid.end(), o.id) != paid.end()) ids.push_back(o.id);
    }
    return ids;
}

bool owns_outfit(const platform::SavedKeys& keys, platform::DebugLog* log, int id) {
    const Outfit* o = find_outfit(id);
    if (!o) return false;
    if (o->price == 0) return true;
    const std::vector<int> paid = bought(keys, log);
    return std::find(paid.begin(), paid.end(), id) != paid.end();
}

int worn_outfit(const platform::SavedKeys& keys, platform::DebugLog* log, int character) {
    const std::string name = saved::outfit_record(character).name;
    const auto r = keys.record(name);
    if (!r) return 0;
    const auto id = catalogue_id(r->value);
    // A worn record is a bare value; one that carries samples is some other kind of record, even
    // if its value would pass as an id.
    if (!id || !r->samples.empty()) {
        report(log, "record \"" + name + "\": value " + number(r->value) + " is not an outfit of the catalogue; outfit 0 is worn");
        return 0;
    }
    if (!owns_outfit(keys, log, *id)) {
        report(log, "record \"" + name + "\": outfit " + std::to_string(*id) + " is not owned; outfit 0 is worn");
        return 0;
    }
    return *id;
}

bool wear_outfit(platform::SavedKeys& keys, platform::DebugLog* log, int character, int id) {
    if (character < 0 || !owns_outfit(keys, log, id)) return false;
    platform::SavedRecord r;
    r.value = id;
    if (!keys.set_record(saved::outfit_record(character).name, r))
        report(log, "record \"" + saved::outfit_record(character).name + "\" is kept for this run only");
    // True even when the save failed: the choice is then logged as kept for this run only.
    return true;
}

Outfit_buy buy_outfit(platform::SavedKeys& keys, platform::DebugLog* log, Star_wallet& wallet, int id) {
    const Outfit* o = find_outfit(id);
    if (!o) return Outfit_buy::Unknown;
    if (o->price == 0) return Outfit_buy::Free;
    std::vector<int> paid = bought(keys, log);
    if (std::find(paid.begin(), paid.end(), id) != paid.end()) return Outfit_buy::Owned;
    // Asked only after the unknown, free and owned cases have returned, so none of them costs
    // stars.
    if (!wallet.spend(o->price)) return Outfit_buy::Short;
    paid.push_back(id);
    // unique drops only equal neighbours, hence the sort: stored 4, 2, 4 plus a new 3 becomes 2,
    // 3, 4. This also keeps the list within the length bought() accepts.
    std::sort(paid.begin(), paid.end());
    paid.erase(std::unique(paid.begin(), paid.end()), paid.end());
    platform::SavedRecord r;
    r.value = kOutfitsLayout;
    r.samples.assign(paid.begin(), paid.end());
    if (!keys.set_record(saved::kOutfits.name, r))
        report(log, "record \"" + saved::kOutfits.name + "\" is kept for this run only");
    report(log, "outfit " + std::to_string(id) + " (" + o->name + ") bought for " + std::to_string(o->price) + " stars");
    return Outfit_buy::Bought;
}

}  // namespace play
