// Race information on the small test course with two racers (real physics,
// navigation and the engine's frame): the place and the progress measured
// along the navigation path, the clock, the finish with its best time, and
// the best time and ghost path kept in the save file across a restart and a
// damaged records table.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/engine.h"
#include "platform/services/saved_keys.h"
#include "play/GameManager_AR.h"
#include "play/Ghost_runner.h"
#include "play/Level_manager.h"
#include "play/Race_tracker.h"
#include "play/saved_key_names.h"

namespace {

namespace fs = std::filesystem;
using platform::Vec3;

// The test course raced by the player and racer slots 0 and 1.
struct SmallRace {
    std::unique_ptr<game::Game> game;
    platform::Engine* engine = nullptr;
    play::Race_tracker* tracker = nullptr;
    play::Ghost_runner* ghost = nullptr;

    explicit SmallRace(const std::string& data_dir = {}) {
        game::GameOptions options;
        options.seed = 5;
        options.data_dir = data_dir;
        options.scene_file = std::string(RR_ASSET_DIR) + "/scenes/test_course.json";
        game = std::make_unique<game::Game>(options);
        engine = &game->engine();
        frames(2);
        play::GameManager_AR::instance()->Racer_No = 2;
        tracker = scene().find<play::Race_tracker>();
        ghost = scene().find<play::Ghost_runner>();
    }
    void start() {
        auto* lm = scene().find<play::Level_manager>();
        lm->Level_selection_fun(1);
        frames(1);
        lm->Skip_btn();
        frames(1);
    }
    platform::Scene& scene() { return engine->scene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame();
    }
    void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
    platform::SceneObject& runner() { return *scene().find_path("Characters/Runner_0"); }
    // Passes the finish line (z 17) from just in front of it.
    void cross_finish() {
        runner().set_position({0, 1, 16.2f});
        frames(3);
        runner().set_position({0, 1, 19.5f});
        frames(3);
    }
};

TEST(RaceTracker, PlaceAndProgressFollowTheRunnersAlongThePath) {
    SmallRace race;
    ASSERT_NE(race.tracker, nullptr);
    race.start();
    ASSERT_TRUE(race.tracker->racing());
    ASSERT_EQ(race.tracker->runners(), 3);  // the player and two racers

    // The player stands at the start while the racers run.
    race.seconds(3);
    EXPECT_EQ(race.tracker->place(), 3);
    EXPECT_LT(race.tracker->progress(0), 0.05f);
    for (int r : {1, 2}) {
        EXPECT_GT(race.tracker->progress(r), 0.15f) << "racer " << r;
        EXPECT_LT(race.tracker->progress(r), 0.9f) << "racer " << r;
    }
    EXPECT_NEAR(race.tracker->race_time(), 3.0f, 0.1f);

    // Put ahead of them, the player leads once the paths are measured again.
    race.runner().set_position({0, 1, 13});
    race.seconds(0.5f);
    EXPECT_EQ(race.tracker->place(), 1);
    EXPECT_GT(race.tracker->progress(0), race.tracker->progress(1));
    EXPECT_GT(race.tracker->progress(0), race.tracker->progress(2));
    // The way left is the path to the racers' target (z 23), not a straight line's guess.
    EXPECT_NEAR(race.tracker->remaining(0), 10.0f, 1.0f);

    race.cross_finish();
    ASSERT_TRUE(race.tracker->player_time().has_value());
    EXPECT_EQ(race.tracker->place(), 1);
    EXPECT_TRUE(race.tracker->new_best());
    // The clock stops at the finish.
    const float t = race.tracker->race_time();
    race.seconds(1);
    EXPECT_FLOAT_EQ(race.tracker->race_time(), t);
}

TEST(RaceTracker, OrdinalsAndTimes) {
    const std::pair<int, const char*> places[] = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"},
                                                  {12, "12th"}, {13, "13th"}, {21, "21st"}, {22, "22nd"}};
    for (const auto& [n, text] : places) EXPECT_EQ(play::Race_tracker::ordinal(n), text);
    const std::pair<float, const char*> times[] = {{0, "0.0 s"}, {41.26f, "41.3 s"}, {59.96f, "1:00.0"}, {65.2f, "1:05.2"}};
    for (const auto& [s, text] : times) EXPECT_EQ(play::Race_tracker::seconds_text(s), text);
}

class RaceRecords : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("rr-race-records-" + std::to_string(::getpid()));
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string file() const { return (dir / "saved-keys.sqlite3").string(); }
};

TEST_F(RaceRecords, BestTimeAndGhostSurviveARestartAndADamagedTable) {
    float best = 0;
    std::size_t samples = 0;
    {
        SmallRace race(dir.string());
        race.engine->keys().set(play::saved::kUnlockedLevels.name, 3);
        race.start();
        EXPECT_FALSE(race.ghost->replaying()) << "no best run yet";
        race.seconds(1);
        race.runner().set_position({0, 1, 8});
        race.seconds(1);
        race.cross_finish();
        ASSERT_TRUE(race.tracker->player_time().has_value());
        best = *race.tracker->player_time();
        const auto record = race.engine->keys().record(play::saved::course_record(0).name);
        ASSERT_TRUE(record.has_value());
        EXPECT_FLOAT_EQ(static_cast<float>(record->value), best);
        samples = record->samples.size() / 3;
        // Ten positions a second or more, each x, y, z.
        EXPECT_EQ(record->samples.size() % 3, 0u);
        EXPECT_GE(static_cast<float>(samples), best * 10.0f);
    }
    {
        SmallRace race(dir.string());
        ASSERT_TRUE(race.tracker->best_time(0).has_value()) << "the best time is kept";
        EXPECT_FLOAT_EQ(*race.tracker->best_time(0), best);
        race.start();
        EXPECT_TRUE(race.ghost->replaying());
        platform::SceneObject* ghost = race.scene().find_path("Ghost");
        ASSERT_NE(ghost, nullptr);
        EXPECT_TRUE(ghost->live());
        // After 1.5 s the ghost is where the best run was then: past its jump to z 8.
        race.seconds(1.5f);
        EXPECT_GT(ghost->position().z, 7.0f);
        // A slower finish is no new best, and the kept run stays.
        race.seconds(1);
        race.cross_finish();
        EXPECT_FALSE(race.tracker->new_best());
        EXPECT_FLOAT_EQ(*race.tracker->best_time(0), best);
        EXPECT_EQ(race.engine->keys().record(play::saved::course_record(0).name)->samples.size() / 3, samples);
    }
    // Another program's table of that name: the keys are kept, records start empty.
    {
        platform::SavedKeysFileVisitor other(file());
        ASSERT_TRUE(other.exec("DROP TABLE records; CREATE TABLE records (name TEXT, when_run TEXT)")) << other.error();
    }
    {
        SmallRace race(dir.string());
        EXPECT_EQ(race.engine->keys().get(play::saved::kUnlockedLevels.name), 3);
        EXPECT_FALSE(race.tracker->best_time(0).has_value());
        bool reported = false;
        for (const auto& line : race.engine->log().lines())
            reported = reported || line.find("records table cannot be read") != std::string::npos;
        EXPECT_TRUE(reported);
        race.start();
        EXPECT_FALSE(race.ghost->replaying());
        race.cross_finish();
        EXPECT_TRUE(race.tracker->new_best());  // kept for this run
    }
}

}  // namespace
