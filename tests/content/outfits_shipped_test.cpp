// Outfits in the shipped game: bought and worn on the character stage by
// taps, and worn on the course by the runner, by its ragdoll after a hit and
// by its ghost, as the drive command "outfit" reads them off the bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frontend/Outfit_shop.h"
#include "platform/character/ragdoll.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/Outfit_catalog.h"
#include "play/saved_key_names.h"
#include "support/shipped_game.h"
#include "support/saved_record.h"

namespace {

using nlohmann::json;
using platform::SceneObject;
using testing_support::Game;

using testing_support::saved_record;

// The helpers the outfit tests share: presses go through the same taps a player makes, while the
// results are read by drive commands, from the widgets' text, and for the outfit on show from the
// shop itself.
struct OutfitGame : Game {
    OutfitGame() { game.add_drive_commands(*driver); }
    // Runner 0 means the field is left out of the command, because an explicit 0 is refused.
    // Numbers that are sent count from 1, so outfit(1) asks about the runner whose saved index is
    // 0.
    json outfit(int runner = 0) {
        json cmd{{"cmd", "outfit"}};
        if (runner > 0) cmd["runner"] = runner;
        const json a = drive(cmd);
        EXPECT_TRUE(a["ok"]) << a;
        return a;
    }
    int stars() { return drive({{"cmd", "wallet"}})["balance"].get<int>(); }
    // The text may sit on the object itself or on a direct child, as with a button's label; deeper
    // descendants are not searched. A failed lookup returns a bracketed note, so the comparison
    // fails with the reason in its message.
    std::string text(const std::string& path) {
        SceneObject* o = at(path);
        if (!o) return "(no " + path + ")";
        if (auto* t = o->get<platform::Text>()) return t->text;
        for (SceneObject* c : o->children())
            if (auto* t = c->get<platform::Text>()) return t->text;
        return "(no text)";
    }
    frontend::Outfit_shop& shop() { return *scene().find<frontend::Outfit_shop>(); }
    // An ASSERT here leaves only this helper, and the test that called it carries on after a
    // refused tap.
    void press(const std::string& path) {
        const json r = tap(path);
        ASSERT_TRUE(r["ok"]) << path << ": " << r;
        step(2);
    }
    // Outfit arrows until the stage shows an outfit that passes `wanted`.
    template <class F>
    const play::Outfit& step_to(F wanted) {
        // One press per catalogue entry at most, so a condition that nothing meets cannot loop for
        // ever. The outfit then on show is returned all the same, so a caller that relies on a
        // match has to check it.
        for (std::size_t i = 0; i < play::outfit_catalog().size(); ++i) {
            if (wanted(*play::find_outfit(shop().shown()))) break;
            press("UI/CharacterSelection/Outfits/Right");
        }
        return *play::find_outfit(shop().shown());
    }
};

TEST(ShippedOutfits, TheStageBuysWithStarsRefusesWhenShortAndLeavesTheCharacterChoiceAlone) {
    OutfitGame g;
    // The first outfit in catalogue order that costs anything. The exact balance expected after
    // buying relies on the arrows reaching an outfit of this same price first.
    const int first_price = [] {
        for (const auto& o : play::outfit_catalog())
            if (o.price > 0) return o.price;
        return 0;
    }();
    // Above zero, so that a purchase taking just the price differs from one emptying the wallet:
    // at a price of 100 the record starts at 110 and must end at 10.
    const int left_over = 10;
    g.engine->keys().set_record(play::saved::kStars.name, saved_record(first_price + left_over));
    g.start();
    ASSERT_TRUE(g.run_until_gameplay());
    g.step(60);
    g.press("UI/MainMenu/Characters");
    // Long enough for the loading screen to pass before the stage is looked at.
    g.step(330);
    ASSERT_TRUE(g.live("UI/CharacterSelection/Outfits"));
    EXPECT_EQ(g.outfit()["stage"], 0);
    EXPECT_EQ(g.text("UI/CharacterSelection/Outfits/Action"), "Worn");

    // A locked outfit: tried on by the stage model only, with its lock and price.
    const play::Outfit& locked = g.step_to([](const play::Outfit& o) { return o.price > 0; });
    json worn = g.outfit();
    EXPECT_EQ(worn["stage"], locked.id);
    EXPECT_EQ(worn["character"], 0) << "trying on is not wearing";
    EXPECT_TRUE(g.live("UI/CharacterSelection/Outfits/Price/Lock"));
    EXPECT_EQ(g.text("UI/CharacterSelection/Outfits/Price"), std::to_string(locked.price) + " stars");
    EXPECT_EQ(g.text("UI/CharacterSelection/Outfits/Action"), "Buy for " + std::to_string(locked.price) + " stars");

    g.press("UI/CharacterSelection/Outfits/Action");
    worn = g.outfit();
    // A single purchase has to reach the runner, its ragdoll, the stage model and the saved
    // choice.
    for (const char* body : {"character", "ragdoll", "stage", "kept"}) EXPECT_EQ(worn[body], locked.id) << body;
    EXPECT_EQ(g.stars(), left_over);
    EXPECT_FALSE(g.live("UI/CharacterSelection/Outfits/Price/Lock"));
    EXPECT_EQ(g.text("UI/CharacterSelection/Outfits/Action"), "Worn");

    // Short of stars: the button says how many are missing and a press changes nothing.
    const play::Outfit& dear = g.step_to([&](const play::Outfit& o) { return o.price > left_over && o.id != locked.id; });
    // Catches a search that found nothing, and keeps the shortfall below positive: a price of 150
    // against 10 stars reads "Need 140 more stars".
    ASSERT_GT(dear.price, left_over);
    EXPECT_EQ(g.text("UI/CharacterSelection/Outfits/Action"),
              "Need " + std::to_string(dear.price - left_over) + " more stars");
    const auto owned_before = g.engine->keys().record(play::saved::kOutfits.name);
    g.press("UI/CharacterSelection/Outfits/Action");
    EXPECT_EQ(g.stars(), left_over);
    EXPECT_EQ(g.engine->keys().record(play::saved::kOutfits.name), owned_before);
    EXPECT_EQ(g.outfit()["kept"], locked.id);
    EXPECT_EQ(g.outfit()["character"], locked.id);

    // The character arrows step as before; the next runner shows what it wears.
    g.press("UI/CharacterSelection/Right");
    // The fallback of -1 is no runner's index, so a choice that was never saved fails here too.
    EXPECT_EQ(g.engine->keys().get(play::saved::kCurrentPlayer.name, -1), 1);
    EXPECT_EQ(g.shop().shown(), 0);
    EXPECT_EQ(g.outfit(1)["stage"], locked.id) << "the first runner's model is back in what it wears";
    EXPECT_EQ(g.outfit(2)["stage"], 0);
}

TEST(ShippedOutfits, OnTheCourseTheRunnerItsRagdollAndItsGhostWearTheChosenOutfit) {
    // The loop has no break, so the last priced outfit with a crown shape wins; -1 stays if there
    // is none, and the assertion after it stops the test.
    int hatted = -1;
    for (const auto& o : play::outfit_catalog())
        if (o.price > 0 && !o.crown.shape.empty()) hatted = o.id;
    ASSERT_GT(hatted, 0);
    OutfitGame g;
    g.start();
    ASSERT_TRUE(g.run_until_gameplay());
    g.step(60);
    // Written after the stage dressed everyone: the course start dresses from the save.
    auto& keys = g.engine->keys();
    keys.set_record(play::saved::kOutfits.name, saved_record(1, {float(hatted)}));
    keys.set_record(play::saved::outfit_record(0).name, saved_record(hatted));
    std::vector<float> path;
    // The path is a flat list of x, y, z triples: 200 points 0.1 apart along z, from 0 to 19.9.
    for (int i = 0; i < 200; ++i) path.insert(path.end(), {0.0f, 0.0f, 0.1f * float(i)});
    // Saved records count courses from 0 while start_course counts from 1, so record 0 is the run
    // the ghost replays on course 1.
    keys.set_record(play::saved::course_record(0).name, saved_record(60, path));
    g.game.start_course(1);
    g.step(5 * 60);
    json worn = g.outfit();
    EXPECT_EQ(worn["character"], hatted);
    EXPECT_EQ(worn["ghost"], hatted);
    EXPECT_TRUE(worn["hat"]);
    const auto& look = play::find_outfit(hatted)->color;
    EXPECT_NEAR(worn["character_color"][0].get<double>(), look.x, 1e-6);
    ASSERT_TRUE(g.live("Ghost")) << "the ghost replays the kept run";
    EXPECT_TRUE(g.live("Ghost/Hat"));
    SceneObject* runner = g.at("Characters/Runner_0");
    SceneObject* hat = g.at("Characters/Runner_0/Hat");
    ASSERT_TRUE(runner && hat);
    // The hat must lie within 0.35 of a point 1.8 above the runner's origin, which a hat left at
    // its feet would miss.
    EXPECT_LT(platform::distance(hat->position(), runner->position() + platform::Vec3{0, 1.8f, 0}), 0.35f);

    // The fall is called directly, so the test does not depend on steering the runner into an
    // obstacle.
    ASSERT_TRUE(g.drive({{"cmd", "call"}, {"ref", "GameManager_AR"}, {"op", "Player_fall_funtion"}})["ok"]);
    g.step(40);
    SceneObject* doll = g.at("Characters/Runner_0_Ragdoll");
    ASSERT_TRUE(doll && doll->live()) << "knocked over";
    const auto* ragdoll = doll->get<platform::Ragdoll>();
    ASSERT_TRUE(ragdoll && ragdoll->limp());
    EXPECT_EQ(g.outfit()["ragdoll"], hatted);
    SceneObject* doll_hat = g.at("Characters/Runner_0_Ragdoll/Hat");
    ASSERT_TRUE(doll_hat && doll_hat->live());
    const SceneObject* head = ragdoll->part(platform::Ragdoll::Head);
    ASSERT_NE(head, nullptr);
    // Measured from the ragdoll's head part, because a height above the origin means nothing once
    // the body has fallen.
    EXPECT_LT(platform::distance(doll_hat->position(), head->position()), 0.35f) << "the hat lies on the fallen head";
}

TEST(ShippedOutfits, TheDriveQueryRefusesARunnerThatIsNotThere) {
    OutfitGame g;
    g.start();
    ASSERT_TRUE(g.run_until_gameplay());
    // One number below the first runner, one past the last and one value of the wrong type. They
    // are sent with drive itself, as outfit() drops a 0 and expects success.
    for (const json& runner : {json(0), json(5), json("one")}) {
        const json a = g.drive({{"cmd", "outfit"}, {"runner", runner}});
        EXPECT_FALSE(a["ok"]) << runner;
    }
}

}  // namespace
