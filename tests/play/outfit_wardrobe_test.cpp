// The outfits in the save: buying with stars, wearing, keeping them in the
// same file across runs, and damaged records read safely; and the dressing
// of a body.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/character/animator.h"
#include "platform/render/mesh_renderer.h"
#include "platform/services/saved_keys.h"
#include "play/Outfit_catalog.h"
#include "play/Outfit_wardrobe.h"
#include "play/Outfit_wearer.h"
#include "play/Star_wallet.h"
#include "play/saved_key_names.h"
#include "support/game_world.h"
#include "support/saved_record.h"

namespace {

namespace fs = std::filesystem;
using play::Outfit_buy;

using testing_support::saved_record;

// The first outfit with a price, the dearest one and the first free one past the own look.
int priced() {
    // Takes the first match in catalogue order, not the cheapest, and gives -1 when nothing has a
    // price. The catalogue test expects a positive id, so the other tests can use the result
    // without checking it.
    for (const auto& o : play::outfit_catalog())
        if (o.price > 0) return o.id;
    return -1;
}
int dearest() {
    const auto& all = play::outfit_catalog();
    // On a tie the outfit that comes first in the catalogue wins. The catalogue must not be empty,
    // because the iterator is dereferenced unchecked.
    return std::max_element(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.price < b.price; })->id;
}
int free_one() {
    // Outfit 0 is skipped because it is also free; without the id test this would give the own
    // look.
    for (const auto& o : play::outfit_catalog())
        if (o.id != 0 && o.price == 0) return o.id;
    return -1;
}
// The id must be in the catalogue: find_outfit gives null for an unknown one, and the pointer is
// used unchecked.
int price(int id) { return play::find_outfit(id)->price; }

// A wallet on its own object, with the store of `keys` (the world's own by default).
struct Shop {
    testing_support::GameWorld w;
    play::Star_wallet* wallet = nullptr;

    // Order matters here: the store is chosen first, then the stars are written, and only then is
    // the wallet added and stepped, so it starts on the saved balance. With `stars` at 0 no record
    // is written and the store keeps what it had, which lets a second run read the balance left by
    // the first. A store passed in is only pointed to, so it must outlive the shop.
    explicit Shop(int stars, platform::SavedKeys* keys = nullptr) {
        if (keys) w.services.keys = keys;
        if (stars > 0) w.services.keys->set_record(play::saved::kStars.name, saved_record(stars));
        auto& root = w.object("Game");
        wallet = &w.add<play::Star_wallet>(root);
        w.build(root);
        w.step();
    }
    platform::SavedKeys& keys() { return *w.services.keys; }
    Outfit_buy buy(int id) { return play::buy_outfit(keys(), &w.log, *wallet, id); }
    bool owns(int id) { return play::owns_outfit(keys(), &w.log, id); }
};

TEST(OutfitCatalog, IdsAreTheirPlacesAndEveryLookIsDrawable) {
    const auto& all = play::outfit_catalog();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[0].price, 0) << "the own look is free";
    std::set<std::string> names;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& o = all[i];
        SCOPED_TRACE(o.name);
        // An id is also the outfit's index, so reordering the catalogue or leaving a gap fails
        // here.
        EXPECT_EQ(o.id, static_cast<int>(i));
        EXPECT_TRUE(names.insert(o.name).second) << "two outfits share a name";
        EXPECT_GE(o.price, 0);
        EXPECT_GE(platform::MeshRenderer::pattern_number(o.pattern), 0);
        for (const auto* part : {&o.crown, &o.brim}) EXPECT_GE(platform::MeshRenderer::pattern_number(part->pattern), 0);
        // Reads as an implication: a brim shape requires a crown shape, while a crown without a
        // brim passes.
        EXPECT_TRUE(o.brim.shape.empty() || !o.crown.shape.empty()) << "a brim without a hat";
    }
    EXPECT_GT(free_one(), 0) << "a free outfit besides the own look";
    EXPECT_GT(priced(), 0) << "an outfit to buy";
    // The size is the first id past the end: with 4 outfits the ids are 0 to 3, and 4 must not be
    // found.
    EXPECT_EQ(play::find_outfit(static_cast<int>(all.size())), nullptr);
    EXPECT_EQ(play::find_outfit(-1), nullptr);
}

TEST(OutfitWardrobe, BuyingTakesStarsOnlyForALockedOutfitTheWalletCovers) {
    struct Case {
        const char* what;
        int id;
        int stars;
        bool owned_before;
        Outfit_buy result;
        int stars_after;
        bool owned_after;
    };
    // The star counts sit on the edges of the price: price + 7 leaves 7, the exact price leaves 0,
    // and one star less is refused with the balance untouched. Free outfits count as owned without
    // a purchase, so they answer Free and not Bought.
    const Case cases[] = {
        {"free", free_one(), 50, false, Outfit_buy::Free, 50, true},
        {"the own look", 0, 50, false, Outfit_buy::Free, 50, true},
        {"priced and affordable", priced(), price(priced()) + 7, false, Outfit_buy::Bought, 7, true},
        {"exactly the price", dearest(), price(dearest()), false, Outfit_buy::Bought, 0, true},
        {"short by one", dearest(), price(dearest()) - 1, false, Outfit_buy::Short, price(dearest()) - 1, false},
        {"an empty wallet", priced(), 0, false, Outfit_buy::Short, 0, false},
        {"already owned", priced(), 500, true, Outfit_buy::Owned, 500, true},
        {"an unknown id", 99, 500, false, Outfit_buy::Unknown, 500, false},
        {"a negative id", -1, 500, false, Outfit_buy::Unknown, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop(c.stars);
        // The record's value 1 is the layout number and its samples are the owned ids; the
        // damaged-record test shows another layout number being refused.
        if (c.owned_before) shop.keys().set_record(play::saved::kOutfits.name, saved_record(1, {float(c.id)}));
        // Taken after the owned id is put in, so the Owned case is compared with that record and
        // the others with no record at all.
        const auto before = shop.keys().record(play::saved::kOutfits.name);
        EXPECT_EQ(shop.buy(c.id), c.result);
        EXPECT_EQ(shop.wallet->balance(), c.stars_after);
        EXPECT_EQ(shop.owns(c.id), c.owned_after);
        // Only a purchase may touch the ownership record. Even a free outfit must not be written
        // into it.
        if (c.result != Outfit_buy::Bought) {
            EXPECT_EQ(shop.keys().record(play::saved::kOutfits.name), before) << "nothing else changes";
        }
    }
}

// Ownership is shared by all runners, while the worn outfit is one record per runner. Runner
// indices start at 0 and record names at 1, so runner 3 is kept in "Outfit_4".
TEST(OutfitWardrobe, ARunnerWearsOnlyWhatIsOwnedAndEachRunnerKeepsItsOwn) {
    Shop shop(500);
    auto& keys = shop.keys();
    EXPECT_FALSE(play::wear_outfit(keys, &shop.w.log, 0, priced())) << "locked";
    EXPECT_FALSE(keys.record(play::saved::outfit_record(0).name).has_value()) << "a refused wear writes nothing";
    EXPECT_FALSE(play::wear_outfit(keys, &shop.w.log, 0, 99));
    EXPECT_TRUE(play::wear_outfit(keys, &shop.w.log, 0, free_one()));
    // An assertion, since the wear by runner 3 below depends on it. The shop's 500 stars have to
    // cover this price.
    ASSERT_EQ(shop.buy(priced()), Outfit_buy::Bought);
    EXPECT_TRUE(play::wear_outfit(keys, &shop.w.log, 3, priced())) << "a bought outfit fits every runner";
    EXPECT_EQ(play::worn_outfit(keys, &shop.w.log, 0), free_one());
    EXPECT_EQ(play::worn_outfit(keys, &shop.w.log, 1), 0) << "never chosen: the own look";
    EXPECT_EQ(play::worn_outfit(keys, &shop.w.log, 3), priced());
    EXPECT_EQ(keys.record("Outfit_4")->value, priced()) << "kept under the runner number";
}

// Gives each test its own directory, named after the test, so the database of one is never seen by
// another.
class OutfitFile : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("rr-outfits-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left, since old records would change the
        // balances and the ownership. Removing a path that does not exist is not an error.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // The stores are locals of the test body, so they are already destroyed when the directory is
    // removed.
    void TearDown() override { fs::remove_all(dir); }
    std::string file() const { return (dir / "saved-keys.sqlite3").string(); }
};

TEST_F(OutfitFile, ABoughtAndWornOutfitIsThereAtTheNextStart) {
    const int a = priced(), b = dearest();
    // Enough for both purchases with 3 left over. The two ids must differ, or the second purchase
    // would answer Owned.
    const int stars = price(a) + price(b) + 3;
    {
        // The inner scope stands for the first run. Its locals go in reverse order, the shop
        // before the store it points to and the store before its log, so the file is opened again
        // only after the first store is gone.
        platform::DebugLog log;
        platform::SqliteSavedKeys keys(file(), &log);
        Shop shop(stars, &keys);
        ASSERT_EQ(shop.buy(a), Outfit_buy::Bought);
        ASSERT_EQ(shop.buy(b), Outfit_buy::Bought);
        ASSERT_TRUE(play::wear_outfit(keys, &log, 2, b));
        EXPECT_TRUE(keys.saved());
    }
    platform::DebugLog log;
    platform::SqliteSavedKeys keys(file(), &log);
    // Zero stars means nothing is written over the saved balance, so the 3 below can only come
    // from the file.
    Shop shop(0, &keys);
    EXPECT_EQ(shop.wallet->balance(), 3);
    EXPECT_TRUE(shop.owns(a));
    EXPECT_TRUE(shop.owns(b));
    EXPECT_EQ(play::worn_outfit(keys, &log, 2), b);
    EXPECT_EQ(play::worn_outfit(keys, &log, 0), 0);
    EXPECT_EQ(shop.buy(a), Outfit_buy::Owned) << "never bought twice";
    EXPECT_EQ(shop.wallet->balance(), 3);
}

TEST(OutfitWardrobe, DamagedRecordsAreReportedAndReadAsOutfitZeroOrNotOwned) {
    const float a = float(priced()), b = float(dearest());
    // One more id than there are outfits, the smallest list that must be too long.
    const std::size_t too_many = play::outfit_catalog().size() + 1;
    struct Case {
        const char* what;
        std::optional<platform::SavedRecord> outfits, worn;  // "Outfits", "Outfit_1"
        std::vector<int> bought;                             // owned beyond the free ones
        int wears;
        const char* logged;  // a record named in the log, or nullptr for none
    };
    // Damage to the whole record (another layout, too many ids) loses every bought outfit, but a
    // bad id inside a good record is dropped alone: from 99, -1, 1.5 and a, only a stays owned. A
    // worn record is all or nothing and falls back to outfit 0, also when it names a real outfit
    // that is not owned.
    const Case cases[] = {
        {"good", saved_record(1, {a, b}), saved_record(b), {priced(), dearest()}, dearest(), nullptr},
        {"another layout", saved_record(2, {a}), std::nullopt, {}, 0, "\"Outfits\""},
        {"more ids than outfits", saved_record(1, std::vector<float>(too_many, a)), std::nullopt, {}, 0, "\"Outfits\""},
        {"ids not in the catalogue", saved_record(1, {99, -1, 1.5f, a}), std::nullopt, {priced()}, 0, "\"Outfits\""},
        {"a worn id not in the catalogue", std::nullopt, saved_record(99), {}, 0, "\"Outfit_1\""},
        {"a worn id not whole", std::nullopt, saved_record(1.5), {}, 0, "\"Outfit_1\""},
        {"a negative worn id", std::nullopt, saved_record(-2), {}, 0, "\"Outfit_1\""},
        {"a worn id with samples", saved_record(1, {a}), saved_record(a, {1, 2}), {priced()}, 0, "\"Outfit_1\""},
        {"worn but never bought", std::nullopt, saved_record(b), {}, 0, "\"Outfit_1\""},
        {"a free outfit worn", std::nullopt, saved_record(free_one()), {}, free_one(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop(0);
        if (c.outfits) shop.keys().set_record(play::saved::kOutfits.name, *c.outfits);
        if (c.worn) shop.keys().set_record(play::saved::outfit_record(0).name, *c.worn);
        // Empties the log, so the lines taken below come from the two reads alone.
        shop.w.log.take_new();
        std::vector<int> expected;
        // Built in catalogue order, and vectors compare in order, so owned_outfits must list its
        // ids that way too.
        for (const auto& o : play::outfit_catalog())
            if (o.price == 0 || std::count(c.bought.begin(), c.bought.end(), o.id)) expected.push_back(o.id);
        EXPECT_EQ(play::owned_outfits(shop.keys(), &shop.w.log), expected);
        EXPECT_EQ(play::worn_outfit(shop.keys(), &shop.w.log, 0), c.wears);
        const auto lines = shop.w.log.take_new();
        const bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return c.logged && l.find(c.logged) != std::string::npos;
        });
        // Good records must read without a single line. The streamed lines.front() is evaluated
        // only when the expectation fails, so it never runs on an empty list.
        if (c.logged) EXPECT_TRUE(named) << "the damage is reported with its record's name";
        else EXPECT_TRUE(lines.empty()) << lines.front();
    }
}

// A runner's body as the scenes make one: a humanoid with two hat parts.
struct Body {
    testing_support::GameWorld w;
    platform::SceneObject* root = nullptr;
    platform::MeshRenderer* look = nullptr;
    platform::SceneObject* hat = nullptr;
    platform::SceneObject* brim = nullptr;

    Body() {
        root = &w.object("Runner");
        look = &w.add<platform::MeshRenderer>(*root);
        look->shape = "humanoid";
        look->size = {0.6f, 1.8f, 0.35f};
        // The tests compare against these values after outfit 0 is put on again, so a change here
        // must be made there too.
        look->color = {0.2f, 0.5f, 1.0f};
        look->pattern = "";
        w.add<platform::Animator>(*root);
        auto& wearer = w.add<play::Outfit_wearer>(*root);
        hat = &w.object("Hat", root);
        brim = &w.object("Hat_brim", root);
        w.add<platform::MeshRenderer>(*hat);
        w.add<platform::MeshRenderer>(*brim);
        // Both hat parts start hidden, so a live hat later can only come from dressing.
        hat->set_active(false);
        brim->set_active(false);
        wearer.Hat = platform::ObjectRef(hat);
        wearer.Hat_brim = platform::ObjectRef(brim);
        w.build(*root);
        // Away from the origin, so a hat left at the world's centre would fail the position
        // checks.
        root->set_position({3, 0, -2});
        w.step();
    }
};

// Needs both parts, so one outfit exercises the hat and the brim. It gives -1 when there is none,
// and the dress test dereferences the lookup of this id unchecked.
int hatted() {
    for (const auto& o : play::outfit_catalog())
        if (!o.crown.shape.empty() && !o.brim.shape.empty()) return o.id;
    return -1;
}

TEST(OutfitDress, AnOutfitChangesTheLookAndPutsItsHatOnTheHeadAndOutfitZeroTakesThemOff) {
    Body b;
    const play::Outfit& o = *play::find_outfit(hatted());
    play::dress(*b.root, o.id);
    // The hat's position is read only after a step; taking the outfit off further down is checked
    // without one, so that has to show at once.
    b.w.step();
    EXPECT_EQ(play::worn_by(*b.root), o.id);
    EXPECT_FLOAT_EQ(b.look->color.x, o.color.x);
    EXPECT_FLOAT_EQ(b.look->color.z, o.color.z);
    EXPECT_EQ(b.look->pattern, o.pattern);
    ASSERT_TRUE(b.hat->live());
    EXPECT_TRUE(b.brim->live());
    EXPECT_EQ(b.hat->get<platform::MeshRenderer>()->shape, o.crown.shape);
    // On top of the head: over the runner's feet, about its height up.
    const platform::Vec3 at = b.hat->position();
    // The body stands at (3, 0, -2) and is 1.8 high, so the hat must be within a small distance of
    // that x and z, with its height between 1.6 and 2.3.
    EXPECT_NEAR(at.x, 3, 0.15f);
    EXPECT_NEAR(at.z, -2, 0.25f);
    EXPECT_GT(at.y, 1.6f);
    EXPECT_LT(at.y, 2.3f);

    play::dress(*b.root, 0);
    EXPECT_EQ(play::worn_by(*b.root), 0);
    EXPECT_FLOAT_EQ(b.look->color.x, 0.2f);
    EXPECT_FLOAT_EQ(b.look->color.z, 1.0f);
    EXPECT_EQ(b.look->pattern, "");
    EXPECT_FALSE(b.hat->live());
    EXPECT_FALSE(b.brim->live());
}

TEST(OutfitDress, AnIdNotInTheCatalogueDressesInTheOwnLookAndIsReported) {
    Body b;
    // Starts from a hatted outfit, so the fallback has to undo a colour and a hat and not merely
    // leave the own look alone.
    play::dress(*b.root, hatted());
    b.w.log.take_new();
    play::dress(*b.root, 42);
    EXPECT_EQ(play::worn_by(*b.root), 0);
    EXPECT_FLOAT_EQ(b.look->color.x, 0.2f);
    EXPECT_FALSE(b.hat->live());
    const auto lines = b.w.log.take_new();
    ASSERT_FALSE(lines.empty());
    // The first line must carry both the refused id and the name of the object being dressed.
    EXPECT_NE(lines.front().find("42"), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find("Runner"), std::string::npos) << lines.front();

    auto& bare = b.w.object("Bare");
    play::dress(bare, 1);  // no Outfit_wearer: left alone, reported
    EXPECT_EQ(play::worn_by(bare), 0);
    EXPECT_FALSE(b.w.log.take_new().empty());
}

}  // namespace
