// The ads SDK's consent file is replaced whole and durably: the new choice is
// on disk before its file is renamed over the old one, and the rename itself
// is on disk (the folder synced) before the choice counts as stored.
//
// To see the order of those steps this test program puts its own fsync() and
// rename() in front of the C library's: they note the call, when asked to,
// and pass it straight on to the kernel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/services/debug_log.h"
#include "platform/services/local_ad_sdk.h"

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

}  // namespace
