// The saved-keys file in trouble that is not damage: held by another copy of
// the game or a backup tool, read-only, on a full disk, or holding values the
// game never wrote. None of it may cost the player progress that is on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/services/debug_log.h"
#include "platform/services/saved_keys.h"
#include "support/odd_files.h"

using namespace platform;
using testing_support::kind_at;
using testing_support::release_fifo;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

// Failures noted in a child process, handed back to the test as text.
struct Checks {
    std::string failures;
    void expect(bool held, const std::string& what) {
        if (!held) failures += what + "\n";
    }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "  | " + l + "\n";
    return out;
}

int count_containing(const std::vector<std::string>& lines, const std::string& needle) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

// Runs `body` in a child process (so that a file-size limit or a change of
// user stays there) and returns its failures; "skip: ..." when the child
// could not become another user.
std::string in_child(const std::function<std::string()>& body, bool as_nobody) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        close(out[0]);
        std::string result;
        if (as_nobody && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            result = "skip: cannot run as another user here";
        } else {
            // A throw must end here: past this frame the child would go on
            // running the rest of the test program as the other user.
            try {
                result = body();
            } catch (const std::exception& e) {
                result = std::string("the child process threw: ") + e.what() + "\n";
            } catch (...) {
                result = "the child process threw\n";
            }
        }
        const char* p = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t n = write(out[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(out[1]);
    std::string result;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += "the child process died\n";
    return result;
}

#define EXPECT_CHILD_CLEAN(result)                                   \
    do {                                                             \
        const std::string r_ = (result);                             \
        if (r_.rfind("skip:", 0) == 0) GTEST_SKIP() << r_;           \
        EXPECT_EQ(r_, "");                                           \
    } while (0)

// File-size limit of this process (a full disk as the program sees it).
void limit_file_size(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
}
void lift_file_size_limit() {
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_FSIZE, &r);
}

std::vector<std::string> damaged_files(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".damaged") != std::string::npos) out.push_back(e.path().string());
    return out;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder of the test's own under `base` (mkdtemp), open to others for
// search only (0711), that the other user was seen to enter; empty, with
// `why` set, when it could not be made or entered.
fs::path folder_others_enter(const fs::path& base, std::string& why) {
    std::string pattern = (base / "rr-keys-trouble-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        why = "cannot make a folder under " + base.string();
        return {};
    }
    const fs::path made = pattern;
    std::error_code ec;
    fs::permissions(made, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, ec);
    why = in_child([&]() -> std::string { return access(made.c_str(), X_OK) == 0 ? "" : "no entry"; }, true);
    if (why.empty()) return made;
    why = why.rfind("skip: ", 0) == 0 ? why.substr(6) : "another user cannot enter " + made.string();
    fs::remove_all(made, ec);
    return {};
}

// Cases that run as another user (root's tests only) need a folder that user
// can reach. The build's scratch folder may sit where it cannot (a checkout
// under root's home or a private temporary folder), so as root every test
// here works in a folder of its own under /tmp or /dev/shm, removed after.
struct SavedKeysTrouble : ::testing::Test {
    fs::path scratch;           // removed after the test
    fs::path dir;               // the game's data folder, inside `scratch`
    std::string nobody_cannot;  // why the cases as another user cannot run; "" when they can
    void SetUp() override {
        if (geteuid() == 0) {
            for (const char* base : {"/tmp", "/dev/shm"}) {
                std::string why;
                if (scratch.empty()) scratch = folder_others_enter(base, why);
                if (scratch.empty()) nobody_cannot += (nobody_cannot.empty() ? "skip: " : "; ") + why;
            }
            if (!scratch.empty()) nobody_cannot.clear();
        }
        if (scratch.empty()) {
            scratch = fs::temp_directory_path() /
                      ("rr-keys-trouble-" + std::to_string(getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        }
        dir = scratch / "data";
        fresh_dir();
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(scratch, ec);
    }
    // An empty data folder that others may enter and read, not write.
    void fresh_dir() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    std::string db() const { return (dir / "saved-keys.sqlite3").string(); }
    void give_folder_to_nobody() {
        if (geteuid() != 0) return;
        ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
        for (const auto& e : fs::directory_iterator(dir)) ASSERT_EQ(chown(e.path().c_str(), kNobody, kNobody), 0);
    }
    // Runs `body` in a child, as another user when `as_nobody`: that one
    // reports a skip, with the reason, where no folder it can enter was made.
    std::string in_child_of_test(const std::function<std::string()>& body, bool as_nobody) {
        if (as_nobody && !nobody_cannot.empty()) return nobody_cannot;
        return in_child(body, as_nobody);
    }
};

// A second copy of the game (or a backup tool) has the file locked in the
// middle of its own write when this one starts: the file, the other's change
// and its journal are left alone, this run plays on defaults and says so once.
TEST_F(SavedKeysTrouble, AFileLockedByAnotherProgramIsLeftAloneWithItsJournal) {
    {
        SqliteSavedKeys keys(db(), nullptr);
        keys.set("Unlocked_levels", 4);
    }
    SavedKeysFileVisitor other(db());
    ASSERT_TRUE(other.hold(true)) << other.error();
    ASSERT_TRUE(other.put("Current_Level", "3")) << other.error();
    const std::string journal = db() + "-journal";
    ASSERT_TRUE(fs::exists(journal));

    DebugLog log;
    {
        SqliteSavedKeys keys(db(), &log);
        EXPECT_EQ(keys.get("Unlocked_levels", -1), -1);  // could not be read: defaults
        keys.set("Muted", 1);
        EXPECT_EQ(keys.get("Muted"), 1);  // this run keeps it
        EXPECT_FALSE(keys.saved());
    }
    EXPECT_EQ(count_containing(log.lines(), "in use"), 1) << joined(log.lines());
    EXPECT_EQ(count_containing(log.lines(), db()), static_cast<int>(log.lines().size())) << joined(log.lines());
    EXPECT_EQ(count_containing(log.lines(), "moved to"), 0) << joined(log.lines());
    EXPECT_TRUE(damaged_files(dir).empty());
    EXPECT_TRUE(fs::exists(journal)) << "the other program's journal was removed";

    EXPECT_TRUE(other.commit()) << other.error();
    DebugLog again_log;
    SqliteSavedKeys again(db(), &again_log);
    EXPECT_EQ(again.get("Unlocked_levels"), 4);
    EXPECT_EQ(again.get("Current_Level"), 3);  // the other program's write
    EXPECT_EQ(again.get("Muted", -1), -1);     // never written over a file this run could not read
    EXPECT_TRUE(again_log.lines().empty()) << joined(again_log.lines());
}

// A lock that goes within the wait is simply waited for.
TEST_F(SavedKeysTrouble, ALockReleasedWithinTheWaitIsWaitedFor) {
    {
        SqliteSavedKeys keys(db(), nullptr);
        keys.set("Unlocked_levels", 6);
    }
    std::promise<void> holding;
    std::thread other([&] {
        SavedKeysFileVisitor visitor(db());
        const bool held = visitor.hold(true);
        holding.set_value();
        if (!held) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        visitor.commit();
    });
    holding.get_future().wait();
    DebugLog log;
    SqliteSavedKeys keys(db(), &log);
    other.join();
    EXPECT_EQ(keys.get("Unlocked_levels"), 6);
    keys.set("Unlocked_levels", 7);
    EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
    EXPECT_EQ(SqliteSavedKeys(db(), nullptr).get("Unlocked_levels"), 7);
}

// Writes the file refuses for a while (another program writing, a full disk,
// a read-only file) are kept, reported once, written as soon as the file takes
// them again, and that is reported once too.
TEST_F(SavedKeysTrouble, WritesTheFileRefusesAreKeptAndWrittenWhenItTakesThemAgain) {
    struct Case {
        const char* name;
        std::function<void(const std::string& db)> refuse, take;
        bool as_nobody;
        bool from_the_start;  // refused already when the game opens the file
    };
    std::unique_ptr<SavedKeysFileVisitor> other;
    const Case cases[] = {
        {"another program is writing",
         [&](const std::string& path) {
             other = std::make_unique<SavedKeysFileVisitor>(path);
             other->hold(false);
         },
         [&](const std::string&) { other.reset(); }, false, false},
        {"the disk is full", [](const std::string&) { limit_file_size(0); },
         [](const std::string&) { lift_file_size_limit(); }, false, false},
        {"the file is read-only",
         [](const std::string& path) { fs::permissions(path, fs::perms::owner_read | fs::perms::others_read); },
         [](const std::string& path) {
             fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
         },
         true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh_dir();
        {
            SqliteSavedKeys keys(db(), nullptr);
            keys.set("Unlocked_levels", 4);
        }
        if (k.as_nobody) give_folder_to_nobody();
        const std::string path = db();
        EXPECT_CHILD_CLEAN(in_child_of_test(
            [&] {
                Checks c;
                DebugLog log;
                {
                    if (k.from_the_start) k.refuse(path);
                    SqliteSavedKeys keys(path, &log, /*busy_timeout_ms=*/200);
                    c.expect(keys.get("Unlocked_levels") == 4, "the file was not read");
                    if (!k.from_the_start) k.refuse(path);
                    keys.set("Unlocked_levels", 5);
                    keys.set("Current_Level", 2);
                    c.expect(keys.get("Unlocked_levels") == 5 && keys.get("Current_Level") == 2,
                             "the run lost its own values");
                    c.expect(!keys.saved(), "refused writes are answered as saved");
                    const auto refused = log.take_new();
                    c.expect(refused.size() == 1 && count_containing(refused, "not being saved") == 1 &&
                                 count_containing(refused, path) == 1,
                             "refused writes are not reported once, with the file:\n" + joined(refused));
                    k.take(path);
                    keys.set("Muted", 1);
                    c.expect(keys.saved(), "saving again is not answered as saved");
                    const auto taken = log.take_new();
                    c.expect(taken.size() == 1 && count_containing(taken, "works again") == 1,
                             "saving again is not reported once:\n" + joined(taken));
                }
                SqliteSavedKeys again(path, &log);
                c.expect(again.get("Unlocked_levels") == 5, "Unlocked_levels kept meanwhile was not written");
                c.expect(again.get("Current_Level") == 2, "Current_Level kept meanwhile was not written");
                c.expect(again.get("Muted") == 1, "the write that worked is not there");
                c.expect(log.take_new().empty(), "the file reads as damaged");
                return c.failures;
            },
            k.as_nobody));
        EXPECT_TRUE(damaged_files(dir).empty());
    }
}

// A file that can neither be created (full disk) nor moved aside (a folder
// that cannot be written) is left as it is: no empty ".damaged" file at every
// start, and the log never claims a move that did not happen.
TEST_F(SavedKeysTrouble, AFileThatCannotBeCreatedOrMovedLeavesNoDamagedFiles) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file yet
        bool as_nobody;       // the folder is not writable by the game
        bool full_disk;
    };
    const Case cases[] = {
        {"full disk, no file yet", nullptr, false, true},
        {"damaged file in a folder that cannot be written", "these bytes are not a database, they are damage....",
         true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh_dir();
        if (k.content) std::ofstream(db(), std::ios::binary) << k.content;
        const std::string path = db();
        EXPECT_CHILD_CLEAN(in_child_of_test(
            [&] {
                Checks c;
                if (k.full_disk) limit_file_size(0);
                for (int start = 0; start < 2; ++start) {
                    DebugLog log;
                    SqliteSavedKeys keys(path, &log);
                    keys.set("Unlocked_levels", 3);
                    c.expect(keys.get("Unlocked_levels") == 3, "the run lost its own value");
                    c.expect(!keys.saved(), "a write that went nowhere is answered as saved");
                    c.expect(count_containing(log.lines(), "moved to") == 0,
                             "a move is reported that did not happen:\n" + joined(log.lines()));
                    c.expect(count_containing(log.lines(), path) >= 1, "the log does not name the file");
                    c.expect(count_containing(log.lines(), "not saved") == 1,
                             "the log does not say once that progress is not saved:\n" + joined(log.lines()));
                }
                return c.failures;
            },
            k.as_nobody));
        EXPECT_TRUE(damaged_files(dir).empty()) << damaged_files(dir).front();
        if (k.content) {
            EXPECT_EQ(contents(db()), k.content);
        }
    }
}

// Values the game never writes (a hand edit, another tool) are reported with
// their key and value and read as never written; they are not turned into
// some other number, and the file is not treated as damaged.
TEST_F(SavedKeysTrouble, StoredValuesThatAreNotIntegersAreReportedNotCoerced) {
    struct Case {
        const char* stored;  // as SQL
        const char* shown;   // in the log
    };
    const Case cases[] = {
        {"'three'", "three"},     {"3.5", "3.5"},           {"9999999999", "9999999999"},
        {"-2147483649", "-2147483649"}, {"x'0102'", "x'0102'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        fresh_dir();
        {
            SqliteSavedKeys keys(db(), nullptr);
            keys.set("Current_player", 1);
        }
        {
            SavedKeysFileVisitor edit(db());
            ASSERT_TRUE(edit.put("Unlocked_levels", k.stored)) << edit.error();
        }
        DebugLog log;
        SqliteSavedKeys keys(db(), &log);
        EXPECT_EQ(keys.get("Unlocked_levels", -7), -7);
        EXPECT_EQ(keys.get("Current_player"), 1);
        ASSERT_EQ(log.lines().size(), 1u) << joined(log.lines());
        EXPECT_NE(log.lines()[0].find("Unlocked_levels"), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(k.shown), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(db()), std::string::npos) << log.lines()[0];
        EXPECT_TRUE(damaged_files(dir).empty());
        keys.set("Unlocked_levels", 2);  // the game's next write replaces it
        EXPECT_EQ(SqliteSavedKeys(db(), nullptr).get("Unlocked_levels"), 2);
    }
}

// Something other than a plain file, made at `path` (odd_files.h); false
// when this machine does not let the test make it (a device needs root).
using Maker = std::function<bool(const std::string& path, const fs::path& dir)>;
const Maker kFifo = testing_support::make_fifo;
const Maker kDevice = testing_support::make_device;
const Maker kSocket = testing_support::make_socket;
const Maker kFolder = testing_support::make_folder;
// Another program's database, with a key of the game's name in it.
const Maker kLinkToTheirs = [](const std::string& p, const fs::path& dir) {
    const std::string theirs = (dir / "theirs.sqlite3").string();
    SavedKeysFileVisitor(theirs).put("Unlocked_levels", "9");
    return ::symlink(theirs.c_str(), p.c_str()) == 0;
};
const Maker kLinkToNowhere = [](const std::string& p, const fs::path& dir) {
    return ::symlink((dir / "nowhere").c_str(), p.c_str()) == 0;
};

// Starts a store on `path` in a thread and gives it up to `wait`; null when
// it is stuck (a FIFO with no writer): a writer come and gone at `fifo` then
// lets the stuck open go.
std::unique_ptr<SqliteSavedKeys> start_within(const std::string& path, DebugLog& log, const std::string& fifo,
                                              std::chrono::seconds wait = std::chrono::seconds(3)) {
    auto started = std::async(std::launch::async, [&] { return std::make_unique<SqliteSavedKeys>(path, &log); });
    if (started.wait_for(wait) == std::future_status::ready) return started.get();
    release_fifo(fifo);
    started.wait();
    return nullptr;
}

// Something other than a plain file in place of the save file or of the
// journal beside it (a FIFO, a link into another program's database or to
// nowhere, a device, a socket, a folder) is refused at once, with a log line
// that names the file and says what it is: the run plays on defaults, and
// neither that file nor what a link points at is ever read or written.
TEST_F(SavedKeysTrouble, ASaveThatIsNotAPlainFileIsRefusedAtOnceAndLeftAlone) {
    struct Case {
        const char* name;
        const char* side;  // "": the save file itself; else the file beside it
        Maker make;
        const char* said;
    };
    const Case cases[] = {
        {"a FIFO", "", kFifo, "FIFO"},
        {"a link to another program's database", "", kLinkToTheirs, "symbolic link"},
        {"a link to nowhere", "", kLinkToNowhere, "symbolic link"},
        {"a device", "", kDevice, "device"},
        {"a socket", "", kSocket, "socket"},
        {"a folder", "", kFolder, "folder"},
        {"a FIFO for a journal", "-journal", kFifo, "FIFO"},
        {"a link for a journal", "-journal", kLinkToTheirs, "symbolic link"},
        {"a device for a journal", "-journal", kDevice, "device"},
        {"a FIFO for a write-ahead log", "-wal", kFifo, "FIFO"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh_dir();
        if (*k.side) SqliteSavedKeys(db(), nullptr).set("Unlocked_levels", 4);
        const std::string odd = db() + k.side;
        if (!k.make(odd, dir)) {
            std::cout << "  (" << k.name << " cannot be made here)\n";
            continue;
        }
        const mode_t kind = kind_at(odd);
        DebugLog log;
        const auto keys = start_within(db(), log, odd);
        if (!keys) {
            ADD_FAILURE() << "the start waits on " << k.name;
            continue;
        }
        EXPECT_EQ(keys->get("Unlocked_levels", -1), -1) << "a file that is refused was read";
        EXPECT_FALSE(keys->saved());
        const auto said = log.take_new();
        EXPECT_EQ(said.size(), 1u) << joined(said);
        EXPECT_EQ(count_containing(said, odd + " is"), 1) << joined(said);
        EXPECT_EQ(count_containing(said, k.said), 1) << joined(said);
        keys->set("Muted", 1);
        EXPECT_EQ(keys->get("Muted"), 1) << "the run lost its own value";
        EXPECT_FALSE(keys->saved());
        EXPECT_TRUE(log.take_new().empty());
        EXPECT_EQ(kind_at(odd), kind) << "the file in its place was replaced";
        EXPECT_FALSE(fs::exists(dir / "nowhere")) << "a link to nowhere was followed";
        if (fs::exists(dir / "theirs.sqlite3")) {
            SqliteSavedKeys theirs((dir / "theirs.sqlite3").string(), nullptr);
            EXPECT_EQ(theirs.all(), (std::map<std::string, int>{{"Unlocked_levels", 9}})) << "their database was written";
        }
        EXPECT_TRUE(damaged_files(dir).empty());
    }
}

// A FIFO put in the journal's place while the game runs refuses the writes
// at once, as any refusal does (kept, said once, written when it is gone):
// the game is never held up waiting on it.
TEST_F(SavedKeysTrouble, AFifoPutInTheJournalsPlaceLaterRefusesWritesWithoutWaiting) {
    DebugLog log;
    SqliteSavedKeys keys(db(), &log);
    keys.set("Unlocked_levels", 4);
    const std::string journal = db() + "-journal";
    ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
    auto written = std::async(std::launch::async, [&] { keys.set("Unlocked_levels", 5); });
    if (written.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        release_fifo(journal);
        written.wait();
        FAIL() << "the write waits on the FIFO";
    }
    EXPECT_FALSE(keys.saved());
    const auto refused = log.take_new();
    EXPECT_EQ(count_containing(refused, journal + " is a FIFO"), 1) << joined(refused);
    fs::remove(journal);
    keys.set("Muted", 1);
    EXPECT_TRUE(keys.saved());
    SqliteSavedKeys again(db(), nullptr);
    EXPECT_EQ(again.get("Unlocked_levels"), 5);
    EXPECT_EQ(again.get("Muted"), 1);
}

// The folder the save is in may be a link (a home folder moved to another
// disk): only the save file itself must not be one.
TEST_F(SavedKeysTrouble, ASaveInALinkedFolderIsUsed) {
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "linked");
    const std::string path = (dir / "linked" / "saved-keys.sqlite3").string();
    {
        DebugLog log;
        SqliteSavedKeys keys(path, &log);
        keys.set("Unlocked_levels", 4);
        EXPECT_TRUE(keys.saved());
        EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
    }
    EXPECT_EQ(SqliteSavedKeys(path, nullptr).get("Unlocked_levels"), 4);
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "saved-keys.sqlite3"));
}

}  // namespace
