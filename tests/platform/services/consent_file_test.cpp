// The ads SDK's consent file is replaced whole and durably: the new choice is
// on disk before its file is renamed over the old one, and the rename itself
// is on disk (the folder synced) before the choice counts as stored.
//
// To see the order of those steps this test program puts its own fsync() and
// rename() in front of the C library's: they note the call, when asked to,
// and pass it straight on to the kernel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/services/debug_log.h"
#include "platform/services/local_ad_sdk.h"
#include "support/odd_files.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
bool g_noting = false;
std::vector<std::string> g_calls;

std::string path_of(int fd) {
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "fd " + std::to_string(fd);
}

void note(const std::string& call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_noting) g_calls.push_back(call);
}

bool noting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_noting;
}

struct Noting {
    Noting() {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.clear();
        g_noting = true;
    }
    ~Noting() {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_noting = false;
    }
    std::vector<std::string> calls(const std::string& under) {
        std::lock_guard<std::mutex> lock(g_mutex);
        std::vector<std::string> out;
        for (const auto& c : g_calls)
            if (c.find(under) != std::string::npos) out.push_back(c);
        return out;
    }
};

}  // namespace

extern "C" int fsync(int fd) {
    if (noting()) note("fsync " + path_of(fd));
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (noting()) note(std::string("rename ") + from + " " + to);
    return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace {

using platform::DebugLog;
using platform::LocalAdSdk;
using testing_support::kind_at;
using testing_support::make_device;
using testing_support::make_fifo;
using testing_support::make_folder;
using testing_support::make_socket;
using testing_support::release_fifo;

struct ConsentFile : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("rr-consent-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        dir = fs::canonical(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string store() const { return LocalAdSdk::consent_store_path(dir.string()); }
};

TEST_F(ConsentFile, TheNewChoiceIsSyncedRenamedIntoPlaceAndItsFolderSynced) {
    struct Case {
        const char* name;
        void (LocalAdSdk::*choose)();
        const char* stored;
    };
    const Case cases[] = {{"grant", &LocalAdSdk::grant_consent, "Consented"},
                          {"revoke", &LocalAdSdk::revoke_consent, "Denied"},
                          {"grant over a revoke", &LocalAdSdk::grant_consent, "Consented"}};
    LocalAdSdk sdk(dir.string());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> calls;
        {
            Noting n;
            (sdk.*k.choose)();
            calls = n.calls(dir.string());
        }
        const std::string temp = store() + ".tmp";
        const std::vector<std::string> expected = {"fsync " + temp, "rename " + temp + " " + store(),
                                                   "fsync " + dir.string()};
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(LocalAdSdk(dir.string()).stored_consent(),
                  std::string(k.stored) == "Consented" ? platform::ConsentStatus::Consented
                                                       : platform::ConsentStatus::Denied);
        EXPECT_FALSE(fs::exists(temp));
    }
}

// A choice that cannot be written leaves the one on disk as it was, and says
// which file could not be written.
TEST_F(ConsentFile, AChoiceThatCannotBeWrittenLeavesTheStoredOne) {
    {
        LocalAdSdk sdk(dir.string());
        sdk.grant_consent();
    }
    fs::create_directories(store() + ".tmp");  // the temporary file cannot be made
    DebugLog log;
    LocalAdSdk sdk(dir.string(), {}, &log);
    sdk.revoke_consent();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(store()), std::string::npos) << log.lines()[0];
    EXPECT_EQ(LocalAdSdk(dir.string()).stored_consent(), platform::ConsentStatus::Consented);
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Something other than a plain file in place of the consent file (a FIFO
// with no writer, a link into another program's file, a device, a socket, a
// folder) is refused at once: no choice is known, the log names the file and
// what it is, and a later choice is not written over it.
TEST_F(ConsentFile, AConsentFileThatIsNotAPlainFileIsRefusedAtOnceAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& store, const fs::path& dir)> make;  // false: cannot here
        const char* said;
    };
    const Case cases[] = {
        {"a FIFO", make_fifo, "FIFO"},
        {"a link to another program's file",
         [](const std::string& s, const fs::path& d) {
             std::ofstream(d / "theirs.json") << R"({"consent_status": "Consented"})";
             return ::symlink((d / "theirs.json").c_str(), s.c_str()) == 0;
         },
         "symbolic link"},
        {"a link to nowhere",
         [](const std::string& s, const fs::path& d) { return ::symlink((d / "gone").c_str(), s.c_str()) == 0; },
         "symbolic link"},
        {"a device", make_device, "device"},
        {"a socket", make_socket, "socket"},
        {"a folder", make_folder, "folder"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (!k.make(store(), dir)) {
            std::cout << "  (" << k.name << " cannot be made here: " << std::strerror(errno) << ")\n";
            continue;
        }
        const mode_t kind = kind_at(store());
        DebugLog log;
        auto started = std::async(std::launch::async, [&] { return std::make_unique<LocalAdSdk>(dir.string(), platform::LocalAdSdkSettings{}, &log); });
        if (started.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
            // A writer come and gone lets the stuck open go and the read
            // end, so that the test can end.
            release_fifo(store());
            ADD_FAILURE() << "the start waits on " << k.name;
            started.wait();
            continue;
        }
        std::unique_ptr<LocalAdSdk> sdk = started.get();
        EXPECT_EQ(sdk->stored_consent(), platform::ConsentStatus::Unknown);
        const std::vector<std::string> refused = log.take_new();
        const std::string line = refused.empty() ? "" : refused[0];
        EXPECT_EQ(refused.size(), 1u) << line;
        EXPECT_NE(line.find(store()), std::string::npos) << line;
        EXPECT_NE(line.find(k.said), std::string::npos) << line;
        sdk->grant_consent();  // holds for this run only
        EXPECT_EQ(log.take_new().size(), 1u);
        EXPECT_EQ(kind_at(store()), kind) << "the file in place of the consent file was replaced";
        EXPECT_FALSE(fs::exists(store() + ".tmp"));
        if (fs::exists(dir / "theirs.json")) {
            EXPECT_EQ(contents(dir / "theirs.json"), R"({"consent_status": "Consented"})");
        }
        EXPECT_FALSE(fs::exists(dir / "gone"));
    }
}

// The temporary file is made afresh: a link or a file left in its place (by
// another program, or by a crash before the rename) is never followed or
// written into, and the choice is stored all the same.
TEST_F(ConsentFile, TheTemporaryFileIsMadeAfreshNeverFollowed) {
    const std::string temp = store() + ".tmp";
    const fs::path theirs = dir / "theirs.txt";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a link to another file", [&] { ASSERT_EQ(::symlink(theirs.c_str(), temp.c_str()), 0); }},
        {"a link to nowhere", [&] { ASSERT_EQ(::symlink((dir / "gone").c_str(), temp.c_str()), 0); }},
        {"a hard link of another file", [&] { ASSERT_EQ(::link(theirs.c_str(), temp.c_str()), 0); }},
        {"a file left by a crash", [&] { std::ofstream(temp) << "{\"consent_st"; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(theirs) << "another program's file";
        k.make();
        DebugLog log;
        LocalAdSdk sdk(dir.string(), {}, &log);
        sdk.grant_consent();
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
        EXPECT_EQ(contents(theirs), "another program's file");
        EXPECT_FALSE(fs::exists(dir / "gone"));
        EXPECT_EQ(kind_at(store()), S_IFREG);
        EXPECT_EQ(LocalAdSdk(dir.string()).stored_consent(), platform::ConsentStatus::Consented);
    }
}

}  // namespace
