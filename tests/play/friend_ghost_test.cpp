// A friend's run on the small test course: kept and offered, raced against
// its see-through ghost, beaten or not; a course not open yet keeps the run
// until a win opens it; a refused run changes nothing; a won run is shared
// and, on the desktop, written beside the saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/engine.h"
#include "platform/services/run_link.h"
#include "platform/services/saved_keys.h"
#include "play/Friend_ghost.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/Outfit_catalog.h"
#include "play/Race_tracker.h"
#include "play/saved_key_names.h"

namespace {

namespace fs = std::filesystem;
using platform::SharedRun;

// The friend ran the test course's lane (x 0) from the start to beyond the
// finish (z 17) in `seconds`, sampled ten times a second.
SharedRun friend_run(float seconds, int course = 0) {
    // Builds a straight path at even speed, stored flat as x, y, z per point, so point i starts at
    // index 3 * i. The z values run from -2 to 20, and x stays at 0.5, a little off the lane's
    // middle, which lets a test tell the ghost's path from the lane itself.
    SharedRun run;
    run.course = course;
    run.runner = 1;
    run.outfit = 3;
    run.time_s = seconds;
    // Both ends are sampled, hence the extra point: 4.0 s gives 41 points and 123 floats. The time
    // must be at least 0.1 s, because a single point would make the divisor points - 1 zero.
    const int points = static_cast<int>(seconds * 10) + 1;
    for (int i = 0; i < points; ++i)
        run.path.insert(run.path.end(), {0.5f, 1.0f, -2.0f + 22.0f * static_cast<float>(i) / static_cast<float>(points - 1)});
    return run;
}

// A whole game on the test scene rather than a hand-built world, so a friend's run passes through
// the same start-up options a player's would. The raw pointers belong to the game and are valid
// only as long as this object lives.
struct SmallCourse {
    std::unique_ptr<game::Game> game;
    platform::Engine* engine = nullptr;
    play::Friend_ghost* rival = nullptr;

    explicit SmallCourse(const std::string& data_dir = {}, const std::string& challenge = {}) {
        game::GameOptions options;
        options.seed = 5;
        options.data_dir = data_dir;
        options.challenge_text = challenge;
        options.scene_file = std::string(RR_ASSET_DIR) + "/scenes/test_course.json";
        game = std::make_unique<game::Game>(options);
        engine = &game->engine();
        // The scene gets two frames to start up before the manager and the ghost component are
        // looked up.
        frames(2);
        play::GameManager_AR::instance()->Racer_No = 0;
        rival = engine->scene().find<play::Friend_ghost>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame();
    }
    // Converts at 60 frames a second; the added half rounds to the nearest frame instead of
    // cutting off, so 3.5 s is 210 frames.
    void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
    platform::SceneObject& runner() { return *engine->scene().find_path("Characters/Runner_0"); }
    platform::SceneObject& ghost() { return *engine->scene().find_path("Friend_ghost"); }
    // Accepts the offer and then skips the course intro, with a frame after each call, so that the
    // race is on when this returns.
    void race_friend() {
        rival->Race_friend_fun();
        frames(1);
        engine->scene().find<play::Level_manager>()->Skip_btn();
        frames(1);
    }
    // Stops the runner just short of the finish at z 17 and then beyond it. The frames after each
    // move let the engine see both positions, not just the last one.
    void cross_finish() {
        runner().set_position({0, 1, 16.2f});
        frames(3);
        runner().set_position({0, 1, 19.5f});
        frames(3);
    }
};

TEST(FriendGhost, AKeptRunIsOfferedAndItsGhostRunsBesideThePlayer) {
    SmallCourse game({}, platform::encode_run(friend_run(4.0f)));
    ASSERT_NE(game.rival, nullptr);
    ASSERT_TRUE(game.engine->keys().record(play::saved::kChallenge.name));
    EXPECT_TRUE(game.rival->offer_open());
    EXPECT_EQ(game.rival->offer_line(), "A friend ran course 1 in 4.0 s");

    game.race_friend();
    ASSERT_TRUE(game.rival->racing());
    ASSERT_TRUE(game.ghost().live());
    // Half-way through the friend's time, half-way along their path.
    game.seconds(2.0f);
    // After 2 of 4 seconds the ghost should be at sample 20 of 0 to 40: -2 + 22 * 20 / 40 = 9. It
    // moves 5.5 units a second, so the tolerance of 0.6 allows for about a tenth of a second.
    EXPECT_NEAR(game.ghost().position().z, 9.0f, 0.6f);
    EXPECT_NEAR(game.ghost().position().x, 0.5f, 0.05f);
    // In the outfit the friend wore.
    EXPECT_EQ(play::worn_by(game.ghost()), 3);
    // It touches nothing: the player standing at the start stays put.
    EXPECT_LT(game.runner().position().z, 1.0f);
}

// The player stands still for 2 s before crossing, so their time falls between the two friend
// times: 30.0 s is beaten and 1.5 s is not. The fall case never reaches the finish, so the
// friend's time must stand however slow it is.
TEST(FriendGhost, TheResultSaysWhetherTheFriendsTimeWasBeaten) {
    struct Case {
        float friend_s;
        bool fall;
        const char* says;
    };
    const Case cases[] = {
        {30.0f, false, "You beat your friend's 30.0 s!"},
        {1.5f, false, "You won, but your friend's 1.5 s was faster"},
        {30.0f, true, "Your friend's 30.0 s still stands"},
    };
    for (const Case& c : cases) {
        SmallCourse game({}, platform::encode_run(friend_run(c.friend_s)));
        game.race_friend();
        game.seconds(2.0f);
        if (c.fall) {
            play::GameManager_AR::instance()->Level_Lose_panel_fun();
        } else {
            game.cross_finish();
        }
        game.frames(2);
        EXPECT_EQ(game.rival->result_line(), c.says) << c.friend_s;
    }
}

// Course index 2 is shown to the player as course 3. In the first game only the courses before it
// can be played, so the run is stored but cannot be armed.
TEST(FriendGhost, ALockedCourseKeepsTheRunUntilItOpens) {
    platform::SavedRecord kept;
    {
        SmallCourse game({}, platform::encode_run(friend_run(9.0f, 2)));
        const auto record = game.engine->keys().record(play::saved::kChallenge.name);
        ASSERT_TRUE(record) << "the run is kept";
        // Copied out, because the first game and its keys are gone at the end of this block.
        kept = *record;
        EXPECT_FALSE(game.rival->offer_open());
        EXPECT_EQ(game.rival->offer_line(), "A friend's run of course 3 waits until course 3 opens: win the courses before it");
        game.rival->Race_friend_fun();
        game.frames(2);
        EXPECT_FALSE(game.engine->scene().find<play::Race_tracker>()->racing()) << "a locked course does not start";
        EXPECT_FALSE(game.rival->armed());
    }
    // A later start, its course opened since, offers it.
    SmallCourse later;
    // Both keys are written after start-up, so the call to Race_friend_fun has to work from the
    // store as it is now, not from what was there when the game began.
    later.engine->keys().set(play::saved::kUnlockedLevels.name, 2);
    later.engine->keys().set_record(play::saved::kChallenge.name, kept);
    later.rival->Race_friend_fun();
    EXPECT_EQ(later.rival->offer_line(), "A friend ran course 3 in 9.0 s");
    EXPECT_TRUE(later.rival->armed());
}

TEST(FriendGhost, ARefusedRunChangesNothing) {
    const std::string kept = platform::encode_run(friend_run(4.0f));
    std::string damaged = platform::encode_run(friend_run(7.0f));
    // Picks a replacement that is sure to differ from the character already there, so the text is
    // always really changed.
    damaged[10] = damaged[10] == 'Q' ? 'R' : 'Q';
    SmallCourse first({}, kept);
    // The run from the first link is already stored; these copies show that a refusal neither
    // replaces nor removes it.
    const auto keys_before = first.engine->keys().all();
    const auto record_before = first.engine->keys().record(play::saved::kChallenge.name);
    EXPECT_FALSE(first.rival->open_run(damaged));
    EXPECT_EQ(first.rival->offer_line(), "This friend's run can't be raced: the link is damaged (its checksum does not "
                                         "match; is it cut short?).");
    EXPECT_EQ(first.engine->keys().all(), keys_before);
    EXPECT_EQ(first.engine->keys().record(play::saved::kChallenge.name), record_before);
    // A run off the course's ground is refused the same way.
    SharedRun far = friend_run(4.0f);
    // Index 30 is the x of the point with index 10, which the message counts from one as point 11.
    // The run is encoded after this edit, so its checksum matches and the refusal has to come from
    // the check against the course.
    far.path[3 * 10] = 400;
    EXPECT_FALSE(first.rival->open_run(platform::encode_run(far)));
    EXPECT_NE(first.rival->offer_line().find("point 11 is off course 1"), std::string::npos) << first.rival->offer_line();
    EXPECT_EQ(first.engine->keys().record(play::saved::kChallenge.name), record_before);
}

TEST(FriendGhost, AWonRunIsSharedAndOnTheDesktopWrittenBesideTheSaves) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("rr-friend-ghost-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        // The inner block ends this game before the file is read back and a second game is
        // started.
        SmallCourse game(dir.string());
        auto* lm = game.engine->scene().find<play::Level_manager>();
        lm->Level_selection_fun(1);
        game.frames(1);
        lm->Skip_btn();
        game.seconds(1.0f);
        game.runner().set_position({0, 1, 8});
        game.seconds(1.0f);
        game.cross_finish();
        game.seconds(3.5f);  // the win panel
        const auto time = game.engine->scene().find<play::Race_tracker>()->player_time();
        ASSERT_TRUE(time);
        // Passes when the scene has no such button; where there is one, it must be showing.
        ASSERT_TRUE(game.engine->scene().find_path("UI/Win/Challenge") == nullptr ||
                    game.engine->scene().find_path("UI/Win/Challenge")->active_self());
        game.rival->Challenge_friend_fun();
        const platform::RunRead read = platform::decode_run(play::Friend_ghost::last_shared());
        ASSERT_TRUE(read.run) << read.error;
        EXPECT_EQ(read.run->course, 0);
        EXPECT_EQ(read.run->runner, 1);
        EXPECT_NEAR(read.run->time_s, *time, 1e-3f);
        // The last float of the flat path is the z of its last point.
        EXPECT_NEAR(read.run->path[read.run->path.size() - 1], 19.5f, 1.0f) << "the path ends at the finish";
    }
    // The file name counts courses from one, so course index 0 is written as course 1. Its first
    // line must be exactly the text that was shared.
    std::ifstream in(dir / "challenge-course-1.run");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, play::Friend_ghost::last_shared());

    // --challenge FILE reads it back as the friend's run.
    game::GameOptions options;
    options.challenge_file = (dir / "challenge-course-1.run").string();
    options.scene_file = std::string(RR_ASSET_DIR) + "/scenes/test_course.json";
    game::Game again(options);
    again.frames(2);
    EXPECT_TRUE(again.scene().find<play::Friend_ghost>()->offer_open());
    fs::remove_all(dir);
}

}  // namespace
