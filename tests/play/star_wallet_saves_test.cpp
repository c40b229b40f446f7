// The stars a race earns and the wallet in a real save file: what each
// outcome pays, the stars kept across runs of the game over the same file,
// and damaged or foreign stored counts written by another program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "build_settings.h"
#include "game/game.h"
#include "platform/core/drive_command.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/engine.h"
#include "platform/services/saved_keys.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/Race_stars.h"
#include "play/Race_tracker.h"
#include "play/Star_wallet.h"
#include "play/saved_key_names.h"

namespace {

namespace fs = std::filesystem;
using play::Race_stars;
using play::Star_wallet;

// The total is the sum of the four parts, so {2, 5, 0, 3} gives +10, and a part of zero is left
// out of the list. A total of one reads "star" and not "stars", and nothing earned gives an empty
// text rather than "+0".
TEST(RaceStars, TextNamesOnlyWhatWasEarnedAndAddsUp) {
    const std::pair<Race_stars, const char*> cases[] = {
        {{2, 5, 10, 3}, "+20 stars: finish 2, win 5, first win 10, new best 3"},
        {{2, 5, 0, 3}, "+10 stars: finish 2, win 5, new best 3"},
        {{2, 5, 0, 0}, "+7 stars: finish 2, win 5"},
        {{2, 0, 0, 0}, "+2 stars: finish 2"},
        {{1, 0, 0, 0}, "+1 star: finish 1"},
        {{0, 5, 10, 0}, "+15 stars: win 5, first win 10"},
        {{0, 0, 0, 0}, ""},
    };
    for (const auto& [stars, text] : cases) EXPECT_EQ(stars.text(), text);
}

// The expected amounts come from the build's own constants, so retuning one of them leaves the
// rows valid. Only the sum checked at the end sets a lower limit.
TEST(RaceStars, EachReasonPaysTheBuildsAmountAndOnlyAFinishPays) {
    using build_settings::kStarsForFinish, build_settings::kStarsForWin, build_settings::kStarsForFirstWin,
        build_settings::kStarsForNewBest;
    struct Case {
        const char* what;
        bool finished, won, first_win, new_best;
        // In the order finish, win, first win, new best; an empty {} means that nothing is paid.
        Race_stars paid;
    };
    // The last row sets every other flag without a finish and still expects nothing: finishing is
    // the condition for the other three payments.
    const Case cases[] = {
        {"a first win with a best", true, true, true, true, {kStarsForFinish, kStarsForWin, kStarsForFirstWin, kStarsForNewBest}},
        {"a win again, a best", true, true, false, true, {kStarsForFinish, kStarsForWin, 0, kStarsForNewBest}},
        {"a win again, slower", true, true, false, false, {kStarsForFinish, kStarsForWin, 0, 0}},
        {"a first win, slower than a kept best", true, true, true, false, {kStarsForFinish, kStarsForWin, kStarsForFirstWin, 0}},
        {"a finish behind a racer", true, false, false, false, {kStarsForFinish, 0, 0, 0}},
        {"a fall", false, false, false, false, {}},
        {"a win without a finish", false, true, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Race_stars::earned(c.finished, c.won, c.first_win, c.new_best), c.paid);
    }
    // A few races make an outfit reachable.
    EXPECT_GE(kStarsForFinish + kStarsForWin + kStarsForFirstWin + kStarsForNewBest, 10);
}

// The test course in a game over a save folder.
struct SavedRace {
    // Owns the whole run. When a SavedRace leaves its block the game is destroyed, so the next one
    // over the same folder has to read its state from the file.
    std::unique_ptr<game::Game> game;

    // The folder goes in through data_dir, and the fixed seed makes each run play alike. The two
    // frames run before the manager's instance is used.
    explicit SavedRace(const std::string& dir) {
        game::GameOptions options;
        options.seed = 5;
        options.data_dir = dir;
        options.scene_file = std::string(RR_ASSET_DIR) + "/scenes/test_course.json";
        game = std::make_unique<game::Game>(options);
        frames(2);
        play::GameManager_AR::instance()->Racer_No = 2;
    }
    platform::Scene& scene() { return game->engine().scene(); }
    Star_wallet& wallet() { return *scene().find<Star_wallet>(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->engine().frame();
    }
    // Races the course from a skipped intro through the finish (z 17), ahead of the racers.
    void win() {
        // The runner is placed at z 16.2 and then at 19.5, either side of the finish, with frames
        // run after each placing so that the engine sees both positions. Going straight to the far
        // side would give it no frame near the line.
        auto* lm = scene().find<play::Level_manager>();
        lm->Level_selection_fun(1);
        frames(1);
        lm->Skip_btn();
        frames(30);
        platform::SceneObject& runner = *scene().find_path("Characters/Runner_0");
        runner.set_position({0, 1, 16.2f});
        frames(3);
        runner.set_position({0, 1, 19.5f});
        frames(3);
    }
    // Both texts must stand in the same line; a record named in one line and a value in another do
    // not count.
    bool log_has(const std::string& a, const std::string& b) {
        for (const auto& line : game->engine().log().lines())
            if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
        return false;
    }
};

// Gives each test an empty save folder and removes it afterwards. Several SavedRace objects within
// one test share it, one after another.
class SavedStars : public ::testing::Test {
protected:
    // The process id keeps test processes that run side by side out of each other's saves.
    fs::path dir = fs::temp_directory_path() / ("rr-saved-stars-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind when it ended before
    // TearDown.
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // Must be the file the game itself opens in data_dir, or the rows written from outside would
    // never reach the wallet.
    std::string file() const { return (dir / "saved-keys.sqlite3").string(); }
};

// Three runs over one folder: the first earns and spends, the second wins again with less to gain,
// and the third only reads the balance back.
TEST_F(SavedStars, EarnedAndSpentStarsAreKeptForTheNextRun) {
    const int first_race = Race_stars::earned(true, true, true, true).total();
    const int again = Race_stars::earned(true, true, false, false).total();
    {
        SavedRace run(dir.string());
        EXPECT_EQ(run.wallet().balance(), 0);
        run.win();
        ASSERT_EQ(run.scene().find<play::Race_tracker>()->outcome(), play::Race_tracker::Outcome::Won);
        EXPECT_EQ(run.wallet().balance(), first_race);
        EXPECT_TRUE(run.wallet().spend(3));
        // After the spend of 3 the wallet holds first_race - 3, so a price of first_race is three
        // stars too high.
        EXPECT_FALSE(run.wallet().spend(first_race));  // short: refused
    }
    {
        SavedRace run(dir.string());
        EXPECT_EQ(run.wallet().balance(), first_race - 3);
        // The drive answers the balance, and counts the stars of a second, slower win.
        platform::DriveAnswer answer;
        // Without an "earn" argument the command only answers, so the balance is still first_race
        // - 3 when the race below starts.
        Star_wallet::drive_command(run.scene(), platform::DriveArgs("wallet", ""), answer);
        EXPECT_EQ(answer.fields().at("balance"), platform::DriveAnswer::Value(static_cast<long long>(first_race - 3)));
        platform::SavedRecord slow;
        slow.value = 0.5;  // a best no run beats
        // Set before the race is won, so that the finish is measured against it. The first win was
        // already kept by the run above, which leaves just the finish and win amounts to be paid.
        run.game->engine().keys().set_record(play::saved::course_record(0).name, slow);
        run.win();
        EXPECT_EQ(run.wallet().balance(), first_race - 3 + again);
    }
    {
        SavedRace run(dir.string());
        EXPECT_EQ(run.wallet().balance(), first_race - 3 + again);
    }
}

// Each case lets a run create the file, changes the row from outside, opens a second run on the
// damage and a third on what that one wrote.
TEST_F(SavedStars, ADamagedStoredCountIsReportedAndReadAsZeroThenWrittenOver) {
    struct Case {
        const char* what;
        // Pasted into the INSERT after the key, so it has to supply exactly two SQL values.
        const char* row;    // the value and samples of the row, as SQL
        const char* shown;  // how the report gives the value
    };
    // In the last row 35 alone would be a good count; the samples beside it are what make the
    // record damaged.
    const Case cases[] = {
        {"a fraction", "1.5, NULL", "1.5"},
        {"negative", "-3, NULL", "-3"},
        {"beyond the cap", "1e12, NULL", "1000000000000"},
        {"not a number, as text", "'NaN', NULL", "NaN"},
        {"samples where none belong", "35, x'0000803f00000040'", "35"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        { SavedRace first(dir.string()); }  // the file and its tables
        {
            // Lives in a block of its own, so it is gone before the next run opens the file.
            platform::SavedKeysFileVisitor other(file());
            // REPLACE makes this work whether or not the first run already stored a row under
            // 'Stars'.
            ASSERT_TRUE(other.exec(std::string("INSERT OR REPLACE INTO records(key, value, samples) VALUES('Stars', ") + c.row + ")"))
                << other.error();
        }
        {
            SavedRace run(dir.string());
            EXPECT_EQ(run.wallet().balance(), 0);
            EXPECT_EQ(run.wallet().shown(), 0);
            EXPECT_TRUE(run.log_has("Stars", c.shown)) << "the record and its value are reported";
            EXPECT_FALSE(run.wallet().spend(1));
            run.wallet().earn(4, "test");
        }
        // A balance of 4 shows that earning started from zero: had the 35 of the last case been
        // kept, this would be 39.
        SavedRace after(dir.string());
        EXPECT_EQ(after.wallet().balance(), 4);
    }
}

}  // namespace
