/*
 * Checks two stores of whole numbers under text keys, one in an SQLite file and one in memory. The
 * file tests share a fixture that gives each an empty folder; they write through one store and
 * read through another opened on the same path. The log passed to each store shows whether trouble
 * was reported, and how often.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/debug_log.h"
#include "platform/saved_keys.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

struct SavedKeysFile : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("rr-keys-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that stopped before TearDown() may have left, so every test starts
        // without a file.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string db() const { return (dir / "saved-keys.sqlite3").string(); }
};

TEST_F(SavedKeysFile, NeverWrittenReadsTheDefault) {
    DebugLog log;
    SqliteSavedKeys keys(db(), &log);
    EXPECT_EQ(keys.get("Unlocked_levels"), 0);
    // Still 7 after the read above returned 0, so a default is handed back but not stored.
    EXPECT_EQ(keys.get("Unlocked_levels", 7), 7);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SavedKeysFile, AWriteIsThereForTheNextRun) {
    DebugLog log;
    {
        // The inner scope destroys this store before the next one opens, so the values can only
        // come from the file.
        SqliteSavedKeys keys(db(), &log);
        keys.set("Unlocked_levels", 3);
        keys.set("Muted", 1);
        keys.set("Unlocked_levels", 4);
    }
    SqliteSavedKeys again(db(), &log);
    EXPECT_EQ(again.get("Unlocked_levels"), 4);
    EXPECT_EQ(again.get("Muted"), 1);
    EXPECT_EQ(again.all().size(), 2u);
}

TEST_F(SavedKeysFile, KeysWithQuotesAreStoredAsData) {
    DebugLog log;
    {
        SqliteSavedKeys keys(db(), &log);
        // Pasted into a statement, this key would end the string and drop the table. Reading 5
        // back under the same text shows that it stayed data.
        keys.set("a'); DROP TABLE saved_keys; --", 5);
    }
    SqliteSavedKeys again(db(), &log);
    EXPECT_EQ(again.get("a'); DROP TABLE saved_keys; --"), 5);
}

TEST_F(SavedKeysFile, DamagedFileIsMovedAsideReportedOnceAndDefaultsUsed) {
    {
        std::ofstream out(db(), std::ios::binary);
        // An SQLite file begins with a fixed header, which these bytes lack, so it cannot be
        // opened as a database.
        out << "this is not a database, just some damaged bytes..............................";
    }
    DebugLog log;
    SqliteSavedKeys keys(db(), &log);
    EXPECT_EQ(keys.get("Unlocked_levels"), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("moved to"), std::string::npos);
    EXPECT_TRUE(fs::exists(db() + ".damaged"));
    keys.set("Unlocked_levels", 2);
    // The first store is still open here, so the 2 is visible only if set() had already committed
    // it to the new file.
    SqliteSavedKeys again(db(), &log);
    EXPECT_EQ(again.get("Unlocked_levels"), 2);
    // Still the one line from the first store: the replacement file gives the second nothing to
    // report.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(SavedKeysMemory, ReadsDefaultsAndWrites) {
    MemorySavedKeys keys;
    EXPECT_EQ(keys.get("Current_player"), 0);
    keys.set("Current_player", 2);
    EXPECT_EQ(keys.get("Current_player"), 2);
}

}  // namespace
