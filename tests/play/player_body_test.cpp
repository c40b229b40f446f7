// The player's body as the race tracker, the ghost and the fall flow see it:
// the character, or its ragdoll while it lies.
#include <gtest/gtest.h>

#include <string>

#include "play/course_world.h"
#include "play/player_body.h"
#include "play/saved_key_names.h"

using namespace play_test;

namespace {

TEST(PlayerBody, IsTheCharacterOrItsRagdollWhileItLies) {
    struct Case {
        const char* name;
        bool hero_shown, ragdoll_shown, ragdoll_wired;
        const char* in_world;  // "hero", "ragdoll"
    };
    // The ragdoll counts as the body in the world only when it is both wired and shown; otherwise
    // the answer is the character, even if that is hidden too.
    const Case cases[] = {
        {"standing", true, false, true, "hero"},
        {"knocked over", false, true, true, "ragdoll"},
        {"both hidden (between courses)", false, false, true, "hero"},
        {"no ragdoll wired", false, true, false, "hero"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CourseWorld c;
        c.build();
        c.hero->set_active(k.hero_shown);
        c.ragdoll->set_active(k.ragdoll_shown);
        // Only the manager's list is emptied. The ragdoll object still exists and is shown, so
        // this proves the lookup goes through the list.
        if (!k.ragdoll_wired) c.pm->RagDoll_Prefab.clear();
        const play::PlayerBody body = play::player_body(c.gm);
        EXPECT_EQ(body.character(), c.hero);
        EXPECT_EQ(body.ragdoll(), k.ragdoll_wired ? c.ragdoll : nullptr);
        EXPECT_EQ(body.in_world(), std::string(k.in_world) == "hero" ? c.hero : c.ragdoll);
        EXPECT_TRUE(c.log().empty()) << "a quiet lookup reports nothing";
    }
}

TEST(PlayerBody, AReportedLookupNamesTheMissingEntryAndItsOwner) {
    CourseWorld c;
    c.build();
    c.pm->RagDoll_Prefab.clear();
    c.gm->Players.clear();
    const play::PlayerBody body = play::player_body(c.gm, play::BodyLookup::Reported);
    c.log();  // the choice checked against no characters
    // The log is read after each accessor and must hold exactly one line, so each lookup reports
    // when it is asked for, and only its own missing entry.
    EXPECT_EQ(body.character(), nullptr);
    EXPECT_EQ(c.log(), std::vector<std::string>{"GameManager_AR 'GamePlay/Manager': Players has no entry 0 (it has 0)"});
    EXPECT_EQ(body.ragdoll(), nullptr);
    EXPECT_EQ(c.log(),
              std::vector<std::string>{"Player_manager 'GamePlay/PlayerManager': RagDoll_Prefab has no entry 0 (it has 0)"});
}

TEST(PlayerBody, FollowsTheSavedChoiceAndFallsBackOnCharacterZero) {
    CourseWorld c;
    c.build();
    // A number past the last character. The fallback to character 0 is logged even though this
    // lookup does not ask for Reported.
    c.w.keys.set(play::saved::kCurrentPlayer.name, 5);
    EXPECT_EQ(play::player_body(c.gm).character(), c.hero);
    EXPECT_TRUE(c.logged("Current_player 5 is not a character number"));
    // Without a game manager the lookup still returns a usable value whose in_world() is null, so
    // callers need to test only the result.
    EXPECT_EQ(play::player_body(nullptr).in_world(), nullptr) << "no game manager, no body";
}

}  // namespace
