#include <gtest/gtest.h>

#include <string>

#include "play/course_world.h"
#include "play/saved_key_names.h"

using namespace play_test;

namespace {

const Vec3 kLift{0, 0.1f, 0};

struct Racing : CourseWorld {
    Vec3 stand;  // the character's local position when first hit
    Racing() {
        build();
        start_course(0);
        press(*skip_button);
        stand = hero->local_position();
        log();
    }
    bool standing() const { return hero->active_self() && !ragdoll->active_self(); }
    bool knocked() const { return ragdoll->active_self() && !hero->active_self(); }
    // Where the limp ragdoll has come to rest (what its bodies would do).
    void ragdoll_falls_to(Vec3 p) { ragdoll->set_local_position(p); }
};

TEST(PlayerFall, OneHitSwapsToTheRagdollAndBack) {
    Racing c;
    c.gm->Player_fall_funtion();
    EXPECT_TRUE(c.knocked());
    EXPECT_TRUE(near(c.ragdoll->local_position(), c.stand + kLift));
    EXPECT_TRUE(c.ragdoll_animated());
    EXPECT_TRUE(c.hit->is_playing());
    c.w.step_seconds(0.05f);
    EXPECT_TRUE(c.ragdoll_animated());
    c.w.step_seconds(0.1f);  // 0.15 s: limp
    EXPECT_FALSE(c.ragdoll_animated());
    c.ragdoll_falls_to({3, 0, 7});
    c.w.step_seconds(1.9f);  // 2.05 s
    EXPECT_TRUE(c.knocked());
    c.w.step_seconds(0.1f);  // 2.15 s
    EXPECT_TRUE(c.standing());
    EXPECT_TRUE(near(c.hero->local_position(), Vec3{3, 0, 7} + kLift));
    EXPECT_TRUE(c.ragdoll_animated());  // ready for the next fall
}

TEST(PlayerFall, ASecondHitRestartsTheFall) {
    Racing c;
    c.gm->Player_fall_funtion();
    c.w.step_seconds(1.1f);  // 1 s into the limp phase
    c.ragdoll_falls_to({3, 0, 7});
    c.gm->Player_fall_funtion();
    EXPECT_TRUE(c.knocked());
    EXPECT_TRUE(near(c.ragdoll->local_position(), c.stand + kLift));  // back where the character was hit
    EXPECT_TRUE(c.ragdoll_animated());
    EXPECT_EQ(c.hit->play_count(), 2);
    c.w.step_seconds(1.05f);  // the first fall would have ended here
    EXPECT_TRUE(c.knocked());
    c.ragdoll_falls_to({-2, 0, 4});
    c.w.step_seconds(1.0f);  // 2.05 s after the second hit
    EXPECT_TRUE(c.knocked());
    c.w.step_seconds(0.1f);
    EXPECT_TRUE(c.standing());
    EXPECT_TRUE(near(c.hero->local_position(), Vec3{-2, 0, 4} + kLift));
}

TEST(PlayerFall, APauseHoldsTheFall) {
    Racing c;
    c.gm->Player_fall_funtion();
    c.w.step_seconds(0.5f);
    c.gm->Pasue_fun();
    c.w.step_seconds(10.0f);
    EXPECT_TRUE(c.knocked());
    c.gm->Resume_fun();
    c.w.step_seconds(1.55f);
    EXPECT_TRUE(c.knocked());
    c.w.step_seconds(0.1f);
    EXPECT_TRUE(c.standing());
}

TEST(PlayerFall, TheDeveloperKeyRunsAFallBesideTheRunningOne) {
    Racing c;
    c.gm->Player_fall_funtion();
    c.w.step_seconds(0.5f);
    c.w.key("i");
    c.w.step();  // a second fall starts at ~0.52 s, without the hit sound
    EXPECT_EQ(c.hit->play_count(), 1);
    EXPECT_TRUE(c.knocked());
    c.w.step_seconds(0.5f);
    c.gm->Player_fall_funtion();  // restarts the named fall only
    EXPECT_EQ(c.hit->play_count(), 2);
    c.w.step_seconds(1.65f);  // ~2.67 s: the key's fall has ended
    EXPECT_TRUE(c.standing());
    c.w.step_seconds(0.5f);  // ~3.17 s: the restarted fall has ended too
    EXPECT_TRUE(c.standing());
    EXPECT_TRUE(c.ragdoll_animated());
}

TEST(PlayerFall, ADamagedCurrentPlayerFallsOnCharacterZero) {
    for (int stored : {3, -2}) {
        SCOPED_TRACE(stored);
        Racing c;
        c.w.keys.set(play::saved::kCurrentPlayer.name, stored);
        c.gm->Player_fall_funtion();
        EXPECT_TRUE(c.knocked());
        EXPECT_TRUE(c.logged("Current_player " + std::to_string(stored) + " is not a character number"));
        c.w.step_seconds(2.2f);
        EXPECT_TRUE(c.standing());
    }
}

TEST(PlayerFall, AMissingRagdollLeavesTheCharacterStanding) {
    Racing c;
    c.pm->RagDoll_Prefab.clear();
    c.gm->Player_fall_funtion();
    EXPECT_TRUE(c.standing());
    EXPECT_TRUE(c.logged("Player_manager 'GamePlay/PlayerManager': RagDoll_Prefab has no entry 0 (it has 0)"));
    c.w.step_seconds(2.2f);
    EXPECT_TRUE(c.standing());
    EXPECT_FALSE(c.ragdoll->active_self());
}

TEST(PlayerFall, NoFlowStopsARunningFall) {
    struct Case {
        const char* flow;
        void (play::GameManager_AR::*run)();
    };
    const Case cases[] = {
        {"win", &play::GameManager_AR::Level_win_panel_fun}, {"lose", &play::GameManager_AR::Level_Lose_panel_fun},
        {"retry", &play::GameManager_AR::Retry_fun},         {"home", &play::GameManager_AR::Home_fun},
        {"next", &play::GameManager_AR::Next_fun},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flow);
        Racing c;
        c.gm->Player_fall_funtion();
        c.w.step_seconds(0.5f);
        c.ragdoll_falls_to({3, 0, 7});
        (c.gm->*k.run)();
        EXPECT_TRUE(c.ragdoll->active_self());  // the flow leaves the ragdoll where it lies
        c.w.step_seconds(1.55f);                 // 2.05 s after the hit
        EXPECT_TRUE(c.ragdoll->active_self());
        c.w.step_seconds(0.1f);
        // The fall's last step runs whatever the flow did: ragdoll hidden, the
        // character shown where the ragdoll lay (even behind the main menu).
        EXPECT_FALSE(c.ragdoll->active_self());
        EXPECT_TRUE(c.hero->active_self());
        EXPECT_TRUE(near(c.hero->local_position(), Vec3{3, 0, 7} + kLift));
    }
}

}  // namespace
