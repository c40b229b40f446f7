// The wallet of stars on its own: spending, the cap, damaged stored counts,
// the count-up, and the rewarded ad's stars beside the offer's counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/OfferWall.h"
#include "platform/core/drive_command.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/Star_wallet.h"
#include "play/saved_key_names.h"
#include "support/game_world.h"
#include "support/recording_ad_sdk.h"
#include "support/saved_record.h"

namespace {

using play::Star_wallet;

// Builds a small scene with a wallet, its label and its icon over a store in memory. The SDK is
// declared before the world that holds its address, so it is also destroyed after it.
struct WalletWorld {
    testing_support::RecordingAdSdk sdk;
    testing_support::GameWorld w{&sdk};
    Star_wallet* wallet = nullptr;
    platform::Text* text = nullptr;
    platform::Widget* icon = nullptr;

    // The wallet with one label and one star icon; `stored` is the record before it is built.
    explicit WalletWorld(const platform::SavedRecord* stored = nullptr) {
        // Has to come before the build and the first step, so that the wallet finds the record
        // when it starts.
        if (stored) w.keys.set_record(play::saved::kStars.name, *stored);
        auto& root = w.object("Game");
        auto& label = w.object("Label", &root);
        auto& star = w.object("Star", &root);
        wallet = &w.add<Star_wallet>(root);
        text = &w.add<platform::Text>(label);
        icon = &w.add<platform::Widget>(star);
        // The resting size: the count-up test expects the pulse to pass 70 and to come back to
        // exactly 60.
        icon->size = {60, 60, 0};
        wallet->Balance_texts = {platform::ObjectRef(label)};
        wallet->Star_icons = {platform::ObjectRef(star)};
        w.build(root);
        w.step();
    }
    std::optional<platform::SavedRecord> stored() const { return w.keys.record(play::saved::kStars.name); }
    // Searches for the name in quotes, as the report writes it, so a line that merely mentions
    // stars is not counted.
    std::vector<std::string> lines_naming_stars() {
        std::vector<std::string> out;
        for (const auto& l : w.log.take_new())
            if (l.find("\"Stars\"") != std::string::npos) out.push_back(l);
        return out;
    }
};

using testing_support::saved_record;

// A price is taken only when it lies between zero and the balance. A refusal leaves both the
// balance and the record alone, and a negative price is refused since taking -5 from 10 would add
// stars.
TEST(StarWallet, SpendTakesOnlyWhatTheBalanceHolds) {
    struct Case {
        const char* what;
        int balance, price;
        bool taken;
        int after;
    };
    const Case cases[] = {
        {"enough", 40, 25, true, 15},
        {"exactly", 25, 25, true, 0},
        {"short by one", 24, 25, false, 24},
        {"an empty wallet", 0, 1, false, 0},
        {"free", 0, 0, true, 0},
        {"a negative price", 10, -5, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = saved_record(c.balance);
        WalletWorld g(&start);
        EXPECT_EQ(g.wallet->spend(c.price), c.taken);
        EXPECT_EQ(g.wallet->balance(), c.after);
        ASSERT_TRUE(g.stored().has_value());
        EXPECT_EQ(g.stored()->value, c.after);
        EXPECT_EQ(g.text->text, "Stars " + std::to_string(c.after));  // a spend shows at once
    }
}

// The sum is held at kCap, so kCap - 3 plus 1000 ends at kCap. Amounts of zero or less change
// nothing, which means earn cannot be used to take stars away.
TEST(StarWallet, EarnAddsSavesAndNeverPassesTheCap) {
    struct Case {
        const char* what;
        int balance, stars, after;
    };
    // In the row with the largest int, 7 + 2147483647 does not fit an int, so the limit has to be
    // applied without first forming that sum as one.
    const Case cases[] = {
        {"into an empty wallet", 0, 10, 10},
        {"onto a balance", 35, 5, 40},
        {"up to the cap", Star_wallet::kCap - 3, 3, Star_wallet::kCap},
        {"past the cap", Star_wallet::kCap - 3, 1000, Star_wallet::kCap},
        {"the most an int holds", 7, 2147483647, Star_wallet::kCap},
        {"at the cap", Star_wallet::kCap, 5, Star_wallet::kCap},
        {"nothing", 12, 0, 12},
        {"less than nothing", 12, -4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = saved_record(c.balance);
        WalletWorld g(&start);
        g.wallet->earn(c.stars, "test");
        EXPECT_EQ(g.wallet->balance(), c.after);
        EXPECT_EQ(g.stored()->value, c.after);
    }
}

// A damaged record counts as zero and not as the nearest good value: one past the cap reads 0, not
// kCap.
TEST(StarWallet, DamagedStoredCountIsReportedOnceAndReadAsZero) {
    struct Case {
        const char* what;
        platform::SavedRecord stored;
        const char* shown;  // the value as the report gives it
    };
    // The row one past the cap is reported as 1000000, which puts kCap at 999999. The row with
    // samples also reports how many there are.
    const Case cases[] = {
        {"a fraction", saved_record(1.5), "1.5"},
        {"negative", saved_record(-3), "-3"},
        {"beyond the cap", saved_record(1e12), "1000000000000"},
        {"one past the cap", saved_record(Star_wallet::kCap + 1), "1000000"},
        {"samples where none belong", saved_record(35, {1, 2, 3}), "35 with 3 samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalletWorld g(&c.stored);
        EXPECT_EQ(g.wallet->balance(), 0);
        // Read a second time on purpose: a report made on every read would show up as more than
        // one line below.
        EXPECT_EQ(g.wallet->balance(), 0);
        EXPECT_EQ(g.text->text, "Stars 0");
        const auto lines = g.lines_naming_stars();
        ASSERT_EQ(lines.size(), 1u) << "reported once";
        EXPECT_NE(lines[0].find(c.shown), std::string::npos) << lines[0];
        EXPECT_FALSE(g.wallet->spend(1));
        // The first earn writes a good count over the damage.
        g.wallet->earn(10, "test");
        EXPECT_EQ(g.wallet->balance(), 10);
        // Compares the whole record, so samples left over from the damaged one would fail here
        // too.
        EXPECT_EQ(*g.stored(), saved_record(10));
    }
}

// A store whose file takes no writes and that keeps nothing of them.
struct RefusingKeys : platform::MemorySavedKeys {
    // Reads still go to the empty store in memory, so a refused count can be neither written nor
    // found again.
    bool set_record(std::string_view, const platform::SavedRecord&) override { return false; }
};

// The wallet must carry its count itself when a write fails: 12 earned less 5 leaves 7, and a
// price of 8 is refused against that 7 although the store holds nothing.
TEST(StarWallet, ACountTheStoreRefusesIsKeptForTheRun) {
    WalletWorld g;
    RefusingKeys refusing;
    // Swapped in after the wallet was built, so the wallet has to reach the store through the
    // services at each write.
    g.w.services.keys = &refusing;
    g.wallet->earn(12, "test");
    EXPECT_EQ(g.wallet->balance(), 12);
    EXPECT_TRUE(g.wallet->spend(5));
    EXPECT_EQ(g.wallet->balance(), 7);
    EXPECT_FALSE(g.wallet->spend(8));
    EXPECT_FALSE(refusing.record(play::saved::kStars.name).has_value());
    // Once the store takes writes again, the count of the run is what it keeps.
    g.w.services.keys = &g.w.keys;
    g.wallet->earn(1, "test");
    // The 7 kept during the run plus 1; starting again from the store would have given 1.
    EXPECT_EQ(*g.stored(), saved_record(8));
    EXPECT_EQ(g.wallet->balance(), 8);
}

// The balance moves at once while the shown number follows over 0.6 s, so the test checks the two
// apart: 30 is saved while the label is still between 20 and 30.
TEST(StarWallet, ArrivingStarsCountUpAndPulseOverTheirTime) {
    const auto start = saved_record(20);
    WalletWorld g(&start);
    EXPECT_EQ(g.text->text, "Stars 20");
    g.wallet->earn(10, "test");
    EXPECT_EQ(g.wallet->balance(), 10 + 20);  // saved at once
    EXPECT_TRUE(g.wallet->counting());
    std::vector<int> shown;
    float biggest = 0;
    // At 60 steps a second 40 steps last about 0.67 s, just past the count's 0.6 s.
    for (int i = 0; i < 40; ++i) {
        g.w.step();
        shown.push_back(g.wallet->shown());
        biggest = std::max(biggest, g.icon->size.x);
    }
    EXPECT_GT(shown[5], 20);
    EXPECT_LT(shown[5], 30);
    // Equal neighbours are allowed, as ten stars spread over more steps than that must repeat
    // numbers; going back is not.
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]);
    EXPECT_GT(biggest, 70.0f);
    // Done after 0.6 s: the label says the balance and the icon is its own size again.
    EXPECT_FALSE(g.wallet->counting());
    EXPECT_EQ(g.text->text, "Stars 30");
    EXPECT_EQ(g.icon->size.x, 60.0f);
    EXPECT_EQ(g.icon->size.y, 60.0f);

    // Stars that arrive while the label is hidden wait to be counted until it shows.
    platform::SceneObject& label = g.text->object();
    label.set_active(false);
    g.wallet->earn(5, "test");
    // Longer than a whole count, so a count that ran while hidden would already have reached 35.
    g.w.step_seconds(1);
    EXPECT_EQ(g.wallet->shown(), 30);
    label.set_active(true);
    g.w.step(3);
    EXPECT_TRUE(g.wallet->counting());
    EXPECT_LT(g.wallet->shown(), 35);
    g.w.step_seconds(0.7f);
    EXPECT_EQ(g.text->text, "Stars 35");
}

TEST(StarWallet, EachRewardAddsFiveWhileTheOfferCounterKeepsItsOwnTotal) {
    // The counter is static and outlives each world, so it is set to zero here and again at the
    // end to keep other tests apart from this one.
    ads::OfferWall::counter = 0;
    const auto start = saved_record(3);
    WalletWorld g(&start);
    // The offer on its own object, as in the game.
    auto& offer_root = g.w.object("Offers");
    auto& button = g.w.object("OfferButton", &offer_root);
    auto& total = g.w.object("Total", &offer_root);
    auto& offer = g.w.add<ads::OfferWall>(offer_root);
    offer.offerWallButton = platform::ObjectRef(button);
    offer.totalText = &g.w.add<platform::Text>(total);
    g.w.build(offer_root);
    g.w.step();
    // Each reward is loaded before it is received. The counter goes 5, 10, 15 from zero, while the
    // wallet goes 8, 13, 18 from its stored 3.
    for (int reward = 1; reward <= 3; ++reward) {
        g.sdk.raise_rewarded_loaded();
        g.sdk.raise_reward_received();
        EXPECT_EQ(ads::OfferWall::counter, 5 * reward);
        EXPECT_EQ(g.wallet->balance(), 3 + 5 * reward);
    }
    // Lets the last count-up finish, since the label lags behind the balance.
    g.w.step_seconds(1);
    EXPECT_EQ(offer.totalText->text, "15");
    EXPECT_EQ(g.text->text, "Stars 18");
    // A wallet that is not live hears no reward.
    g.wallet->object().set_active(false);
    g.sdk.raise_reward_received();
    EXPECT_EQ(g.wallet->balance(), 18);
    ads::OfferWall::counter = 0;
}

// The command is stricter than earn(): an amount of zero or past the cap is answered with an
// error, where earn() would ignore the one and cut the other to fit.
TEST(StarWallet, TheDriveCommandAnswersTheBalanceAndEarnsOnlyAWholeCount) {
    using Value = platform::DriveArgs::Value;
    struct Case {
        const char* what;
        // Empty means that the argument is not set at all, which makes the command a plain
        // question.
        std::optional<Value> earn;
        bool ok;
        long long balance;
    };
    const Case cases[] = {
        {"a question", std::nullopt, true, 4},
        {"seven stars", Value(7LL), true, 11},
        {"none", Value(0LL), false, 4},
        {"a fraction", Value(1.5), false, 4},
        {"a text", Value(std::string("10")), false, 4},
        {"past the cap", Value(static_cast<long long>(Star_wallet::kCap) + 1), false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = saved_record(4);
        WalletWorld g(&start);
        platform::DriveArgs args("wallet", "");
        if (c.earn) args.set("earn", *c.earn);
        platform::DriveAnswer answer;
        Star_wallet::drive_command(*g.w.scene, args, answer);
        EXPECT_EQ(!answer.error().has_value(), c.ok);
        EXPECT_EQ(g.wallet->balance(), c.balance);
        if (c.ok) {
            // Checked for accepted calls alone; for the others the unchanged balance of 4 is the
            // proof.
            EXPECT_EQ(answer.fields().at("balance"), platform::DriveAnswer::Value(c.balance));
        }
    }
}

}  // namespace
