#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "support/run_game.h"

using testing_support::run_game;
namespace fs = std::filesystem;

namespace {

const std::string kDemo = std::string(RR_ASSET_DIR) + "/scenes/core_demo.json";

TEST(App, HelpListsTheOptions) {
    auto r = run_game("--help", {}, "help");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(App, UnknownOptionIsRefused) {
    auto r = run_game("--fly", {}, "badopt");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.stderr_text.find("unknown option '--fly'"), std::string::npos);
}

TEST(App, BadSceneFileExitsWithTheFileObjectAndField) {
    const fs::path bad = fs::temp_directory_path() / "rr-app-bad.json";
    std::ofstream(bad) << R"({"objects":[{"name":"Hub","components":[{"type":"GameManager_AR","Racer_No":"four"}]}]})";
    auto r = run_game("--headless --frames 1 --scene '" + bad.string() + "'", {}, "badscene");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.stderr_text.find(bad.string() + ": object 'Hub': component 'GameManager_AR': field 'Racer_No'"),
              std::string::npos)
        << r.stderr_text;
    fs::remove(bad);
}

TEST(App, CoreSceneLoadsAndCanBeDriven) {
    const fs::path data = fs::temp_directory_path() / "rr-app-data";
    fs::remove_all(data);
    auto r = run_game("--headless --drive --seed 3 --data-dir '" + data.string() + "' --scene '" + kDemo + "'",
                      {R"({"cmd":"step","frames":2})", R"(garbage)", R"({"cmd":"click","handler":"GameManager_AR.Pasue_fun"})",
                       R"({"cmd":"time"})", R"({"cmd":"ads"})", R"({"cmd":"set_key","key":"Muted","value":1})",
                       R"({"cmd":"quit"})"},
                      "core");
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_EQ(r.answers.size(), 7u);
    EXPECT_TRUE(r.answers[0]["ok"]);
    EXPECT_FALSE(r.answers[1]["ok"]);
    EXPECT_TRUE(r.answers[2]["ok"]);
    EXPECT_EQ(r.answers[3]["time_scale"], 0.0);
    const auto calls = r.answers[4]["calls"];
    ASSERT_TRUE(calls.is_array());
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].get<std::string>().rfind("initialize ", 0), 0u);
    EXPECT_TRUE(fs::exists(data / "saved-keys.sqlite3"));
    // The key written through the protocol is there for the next run.
    auto again = run_game("--headless --drive --data-dir '" + data.string() + "' --scene '" + kDemo + "'",
                          {R"({"cmd":"keys"})"}, "core2");
    ASSERT_EQ(again.answers.size(), 1u);
    EXPECT_EQ(again.answers[0]["keys"]["Muted"], 1);
    fs::remove_all(data);
}

// The protocol answers every line, whatever bytes it holds: a line that is
// not UTF-8 once ended the run (exit 134) when its error was written.
TEST(App, EveryDriveLineIsAnsweredEvenWithBytesThatAreNotUtf8) {
    const std::vector<std::string> lines = {"\xff\xfe", "{\"cmd\":\"set_key\",\"key\":\"caf\xe9\",\"value\":1}",
                                            R"({"cmd":"time"})", R"({"cmd":"quit"})"};
    auto r = run_game("--headless --drive --scene '" + kDemo + "'", lines, "utf8");
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_EQ(r.answers.size(), lines.size()) << r.stderr_text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(r.answers[i].is_object()) << "answer " << i << " is not UTF-8 JSON";
        EXPECT_EQ(r.answers[i]["ok"].get<bool>(), i >= 2) << r.answers[i].dump();
    }
}

}  // namespace
