// The monkey soak (scripts/soak.sh): its self-test shows that each kind of
// fault it looks for fails it, and a short soak of the game, bounded by a
// number of actions so that it is the same run every time, passes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = fs::path(RR_ASSET_DIR).parent_path();

struct SoakRun {
    int exit_code = -1;
    std::string output;
};

SoakRun soak(const std::string& args, const std::string& tag) {
    const fs::path out = fs::temp_directory_path() / ("rr-soak-test-" + tag + ".txt");
    const std::string cmd = "bash '" + (kRoot / "scripts" / "soak.sh").string() + "' " + args + " > '" +
                            out.string() + "' 2>&1";
    SoakRun r;
    const int status = std::system(cmd.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    r.output = text.str();
    fs::remove(out);
    return r;
}

bool have_python() { return std::system("command -v python3 > /dev/null 2>&1") == 0; }

TEST(Soak, EachKindOfFaultFailsTheSoak) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    const SoakRun r = soak("--self-test", "self");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    for (const char* kind : {"crash", "hang", "exit", "bad-error", "ubsan", "leak-report", "pile-up"})
        EXPECT_NE(r.output.find(std::string("soak self-test: ") + kind), std::string::npos) << kind << "\n" << r.output;
    EXPECT_NE(r.output.find("every kind of fault fails the soak"), std::string::npos) << r.output;
}

TEST(Soak, AShortSoakOfTheGamePasses) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    const SoakRun r = soak("--actions 400 --seed 7 '" + std::string(RR_GAME_BIN) + "'", "short");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("soak: seed 7, 400 actions"), std::string::npos) << r.output;
}

}  // namespace
