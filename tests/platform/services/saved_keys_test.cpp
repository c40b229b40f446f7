/*
 * Runs SqliteSavedKeys against a real file and checks both the values it answers and the lines it
 * leaves in a DebugLog. The usual path is to write through one store, then open another on the
 * same path, so that the second can only know what reached the file. Between the two, a test may
 * put the file in an odd state: raw bytes, SQL run through SavedKeysFileVisitor, or a writer
 * killed by a signal. An empty log therefore counts as evidence that the file opened without
 * complaint. The last test uses MemorySavedKeys, which is given neither a path nor a log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/services/debug_log.h"
#include "platform/services/saved_keys.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder named from the run's seed and the test's own name, so tests in one run
// do not share a file. The folder is made but the file is not: a test that puts nothing at db()
// starts its store with no file there.
struct SavedKeysFile : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("rr-keys-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A seed can repeat, so a run that died before TearDown may have left a folder of this
        // same name. Its old keys would break tests that expect defaults. Removing a path that
        // does not exist is not an error.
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
    // The default belongs to the call: had the read above stored its 0, this one would answer 0
    // instead of 7.
    EXPECT_EQ(keys.get("Unlocked_levels", 7), 7);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SavedKeysFile, AWriteIsThereForTheNextRun) {
    DebugLog log;
    {
        // The inner scope destroys this store before the next one opens the file, so nothing can
        // be answered from its memory.
        SqliteSavedKeys keys(db(), &log);
        keys.set("Unlocked_levels", 3);
        keys.set("Muted", 1);
        keys.set("Unlocked_levels", 4);
    }
    SqliteSavedKeys again(db(), &log);
    EXPECT_EQ(again.get("Unlocked_levels"), 4);
    EXPECT_EQ(again.get("Muted"), 1);
    // Three writes but two keys: the second write to Unlocked_levels replaces 3 with 4 and adds no
    // entry.
    EXPECT_EQ(again.all().size(), 2u);
}

TEST_F(SavedKeysFile, KeysWithQuotesAreStoredAsData) {
    DebugLog log;
    {
        SqliteSavedKeys keys(db(), &log);
        // Pasted into SQL text, the quote in this key would end the string early and the rest
        // would run as a statement. Reading 5 back under the same key shows that it was kept
        // whole.
        keys.set("a'); DROP TABLE saved_keys; --", 5);
    }
    SqliteSavedKeys again(db(), &log);
    EXPECT_EQ(again.get("a'); DROP TABLE saved_keys; --"), 5);
}

// A player's phone dies in the middle of saving: every write that returned is
// there on the next start, and the file still opens as the store.
TEST_F(SavedKeysFile, WritesThatReturnedSurviveAProcessKilledWhileWriting) {
    int ack[2];
    ASSERT_EQ(pipe(ack), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ack[0]);
        // Opened after the fork, in the child, because an SQLite connection must not be carried
        // across one.
        SqliteSavedKeys keys(db(), nullptr);
        // The loop has no end of its own: the child stops at the kill, or by _exit when the pipe
        // fails. The number goes down the pipe only after both set calls have returned, so a
        // number the parent reads stands for two finished writes.
        for (int i = 1;; ++i) {
            keys.set("Unlocked_levels", i);
            keys.set("Counter_" + std::to_string(i % 7), i);
            if (write(ack[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    // While the parent holds this end open, the read loop after the kill would never see end of
    // file and would hang.
    close(ack[1]);
    int last = 0, got = 0;
    while (last < 200 && read(ack[0], &got, sizeof got) == sizeof got) last = got;
    kill(child, SIGKILL);
    while (read(ack[0], &got, sizeof got) == sizeof got) last = got;  // acknowledged before it died
    close(ack[0]);
    int status = 0;
    // Reaps the child before the file is opened again, so none of its locks remain. The status
    // check then tells a death by signal from the child's own _exit(1).
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    DebugLog log;
    SqliteSavedKeys again(db(), &log);
    EXPECT_TRUE(log.lines().empty()) << "the store was reported damaged";
    // At least, not equal: the child may have finished a write and died before acknowledging it.
    // With last at 200 the file may already hold 201. The counter checked next is Counter_4, since
    // 200 % 7 is 4.
    EXPECT_GE(again.get("Unlocked_levels"), last);
    EXPECT_GE(again.get("Counter_" + std::to_string(last % 7)), last);
    EXPECT_FALSE(fs::exists(db() + ".damaged"));
}

TEST_F(SavedKeysFile, DamagedFileIsMovedAsideReportedOnceAndDefaultsUsed) {
    {
        std::ofstream out(db(), std::ios::binary);
        out << "this is not a database, just some damaged bytes..............................";
    }
    DebugLog log;
    SqliteSavedKeys keys(db(), &log);
    EXPECT_EQ(keys.get("Unlocked_levels"), 0);
    // Must be an ASSERT, as the next line indexes the first entry.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("moved to"), std::string::npos);
    EXPECT_TRUE(fs::exists(db() + ".damaged"));
    keys.set("Unlocked_levels", 2);
    EXPECT_TRUE(keys.saved());  // the fresh file in its place takes the writes
    SqliteSavedKeys again(db(), &log);
    EXPECT_EQ(again.get("Unlocked_levels"), 2);
    // Still the one line from the first start: the replacement file opens without a report.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(SavedKeysFile, RecordsAreKeptBesideTheKeysForTheNextRun) {
    DebugLog log;
    // These numbers are exact in binary, so the record can be compared with == after its trip
    // through the file.
    const SavedRecord best{41.25, {1.0f, 0.5f, -2.0f, 1.5f, 0.5f, -1.0f}};
    {
        SqliteSavedKeys keys(db(), &log);
        EXPECT_FALSE(keys.record("Course_1").has_value());
        keys.set("Unlocked_levels", 3);
        EXPECT_TRUE(keys.set_record("Course_1", best));
        // Zero and an empty sample list are valid contents, and must stay distinct from a record
        // that was never written.
        EXPECT_TRUE(keys.set_record("Ghost", SavedRecord{0, {}}));
        // A number that is not finite is refused and stores nothing.
        EXPECT_FALSE(keys.set_record("Course_2", SavedRecord{std::nan(""), {}}));
        // One infinite sample refuses the whole record, though its value and first sample are
        // finite.
        EXPECT_FALSE(keys.set_record("Course_2", SavedRecord{3, {1.0f, INFINITY}}));
    }
    SqliteSavedKeys again(db(), &log);
    EXPECT_EQ(again.get("Unlocked_levels"), 3);
    ASSERT_TRUE(again.record("Course_1").has_value());
    EXPECT_EQ(*again.record("Course_1"), best);
    EXPECT_EQ(again.record("Ghost")->value, 0);
    EXPECT_TRUE(again.record("Ghost")->samples.empty());
    EXPECT_FALSE(again.record("Course_2").has_value());
    EXPECT_EQ(again.all().size(), 1u) << "records are not keys";
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SavedKeysFile, ARecordThatIsNotOneIsReportedAndReadsAsNeverWritten) {
    {
        DebugLog log;
        SqliteSavedKeys keys(db(), &log);
        // Creates the file with its records table, and leaves one good row that must still read as
        // 30 beside the bad ones.
        keys.set_record("Course_1", SavedRecord{30, {1, 2, 3}});
    }
    // Rows another program wrote: text for a time, a blob cut mid-float, samples as text.
    struct Row {
        const char* key;
        const char* sql;
    };
    // Each sql text fills the value and samples columns. The blob has five bytes, one more than a
    // four-byte float, so it cannot be split into whole samples.
    const Row rows[] = {{"Course_2", "'fast', NULL"}, {"Course_3", "12.5, x'0000803f00'"}, {"Course_4", "12.5, 'path'"}};
    {
        SavedKeysFileVisitor other(db());
        for (const Row& r : rows)
            ASSERT_TRUE(other.exec(std::string("INSERT INTO records(key, value, samples) VALUES('") + r.key + "', " +
                                   r.sql + ")"))
                << other.error();
    }
    DebugLog log;
    SqliteSavedKeys keys(db(), &log);
    EXPECT_EQ(keys.record("Course_1")->value, 30);
    for (const Row& r : rows) {
        EXPECT_FALSE(keys.record(r.key).has_value()) << r.key;
        bool reported = false;
        for (const auto& line : log.lines()) reported = reported || line.find(std::string("'") + r.key + "'") != std::string::npos;
        EXPECT_TRUE(reported) << r.key;
    }
    // One line for each of the three bad rows, and none for Course_1.
    EXPECT_EQ(log.lines().size(), 3u);
    // Written again, a record is whole once more.
    keys.set_record("Course_3", SavedRecord{11, {4, 5, 6}});
    SqliteSavedKeys again(db(), &log);
    EXPECT_EQ(again.record("Course_3")->value, 11);
}

TEST_F(SavedKeysFile, ADamagedFileTakesItsRecordsAsideWithIt) {
    {
        std::ofstream out(db(), std::ios::binary);
        out << "this is not a database, just some damaged bytes..............................";
    }
    DebugLog log;
    SqliteSavedKeys keys(db(), &log);
    EXPECT_FALSE(keys.record("Course_1").has_value());
    EXPECT_TRUE(keys.set_record("Course_1", SavedRecord{20, {}}));
    SqliteSavedKeys again(db(), &log);
    EXPECT_EQ(again.record("Course_1")->value, 20);
    EXPECT_EQ(log.lines().size(), 1u);
}

// A records table the game cannot write to (another program's table of that
// name, a later version's column the game does not fill, a trigger, a view)
// refuses records: set_record answers false and the record is kept for this
// run only, said once; the keys are saved as before, whatever comes first.
TEST_F(SavedKeysFile, ARecordsTableThatRefusesRecordsLeavesTheKeysSaved) {
    struct Case {
        const char* name;
        const char* sql;  // run on the file before the game opens it
    };
    const Case cases[] = {
        {"another program's table", "DROP TABLE records; CREATE TABLE records (name TEXT, when_run TEXT)"},
        {"a column the game does not fill",
         "DROP TABLE records; CREATE TABLE records (key TEXT PRIMARY KEY NOT NULL, value REAL NOT NULL, samples "
         "BLOB, lap INTEGER NOT NULL)"},
        {"no unique key", "DROP TABLE records; CREATE TABLE records (key TEXT, value REAL, samples BLOB)"},
        {"a trigger that refuses",
         "CREATE TRIGGER no_records BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'no'); END"},
        {"a trigger that drops the write",
         "CREATE TRIGGER no_records BEFORE INSERT ON records BEGIN SELECT RAISE(IGNORE); END"},
        {"a view", "DROP TABLE records; CREATE VIEW records AS SELECT 'Course_1' AS key, 1.0 AS value, NULL AS samples"},
    };
    const SavedRecord best{41.25, {1.0f, 0.5f}};
    for (const Case& k : cases) {
        // Both orders are tried because the first write may be the one that meets the refusal: a
        // refused record must not stop later keys, nor a saved key hide the refusal.
        for (const bool record_first : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (record_first ? ", a record first" : ", a key first"));
            // SetUp runs once for the whole test, so each pass must clear the folder itself or it
            // would inherit the previous case's table.
            fs::remove_all(dir);
            fs::create_directories(dir);
            // The temporary store creates the file and its tables, and is gone at the end of the
            // statement, before the case's SQL changes them.
            SqliteSavedKeys(db(), nullptr).set("Current_player", 1);
            {
                SavedKeysFileVisitor other(db());
                ASSERT_TRUE(other.exec(k.sql)) << other.error();
            }
            DebugLog log;
            {
                SqliteSavedKeys keys(db(), &log);
                if (!record_first) keys.set("Unlocked_levels", 3);
                EXPECT_FALSE(keys.set_record("Course_2", best)) << "a record that went nowhere is answered as stored";
                EXPECT_EQ(keys.record("Course_2"), best) << "this run lost its own record";
                keys.set("Unlocked_levels", 4);
                EXPECT_TRUE(keys.saved()) << "the keys are refused with the records";
                // A second refusal under another key, so the count below shows that the report is
                // not repeated for each record.
                EXPECT_FALSE(keys.set_record("Course_3", best));
                keys.set("Current_Level", 2);
                EXPECT_TRUE(keys.saved());
            }
            int said = 0;
            // Adds 1 for each line that mentions the records table, as a true comparison converts
            // to 1.
            for (const auto& line : log.lines()) said += line.find("records table") != std::string::npos;
            EXPECT_EQ(said, 1) << "the records table's refusal is not said once";
            SqliteSavedKeys again(db(), nullptr);
            // Both orders end at 4: the 3 written in the key-first pass is replaced after the
            // refusal.
            EXPECT_EQ(again.get("Unlocked_levels"), 4);
            EXPECT_EQ(again.get("Current_Level"), 2);
            EXPECT_EQ(again.get("Current_player"), 1);
            EXPECT_FALSE(again.record("Course_2").has_value());
        }
    }
}

TEST(SavedKeysMemory, ReadsDefaultsAndWrites) {
    MemorySavedKeys keys;
    EXPECT_EQ(keys.get("Current_player"), 0);
    keys.set("Current_player", 2);
    EXPECT_EQ(keys.get("Current_player"), 2);
}

}  // namespace
