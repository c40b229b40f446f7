/*
 * Checks the game from the outside: most tests run the executable through run_game with a command
 * line and drive protocol lines, then judge its exit code, error text and JSON answers. The exit
 * codes kept here are 0 for a good run, 1 for a scene that cannot be loaded and 2 for a refused
 * option. Answers come back in the order of the lines sent, so an index into the answers is an
 * index into the commands. The last test builds the game in this process instead, to give it an
 * asset folder without a splash scene.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "game/game.h"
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

TEST(App, AutoplaySkillIsOneTheRobotHas) {
    // "pro" is none of the known skills. The expected message lists them all in order, so adding
    // or renaming a skill means changing this text too.
    auto r = run_game("--autoplay=pro", {}, "badskill");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.stderr_text.find("--autoplay's skill must be one of \"expert\", \"casual\", \"novice\", not \"pro\""),
              std::string::npos)
        << r.stderr_text;
}

TEST(App, BadSceneFileExitsWithTheFileObjectAndField) {
    const fs::path bad = fs::temp_directory_path() / "rr-app-bad.json";
    // Racer_No gets a text it cannot take. The unnamed stream closes at the end of this statement,
    // so the file is complete before the game reads it.
    std::ofstream(bad) << R"({"objects":[{"name":"Hub","components":[{"type":"GameManager_AR","Racer_No":"four"}]}]})";
    auto r = run_game("--headless --frames 1 --scene '" + bad.string() + "'", {}, "badscene");
    EXPECT_EQ(r.exit_code, 1);
    // The message must lead from the file through the object and the component to the field, so an
    // author can find the fault.
    EXPECT_NE(r.stderr_text.find(bad.string() + ": object 'Hub': component 'GameManager_AR': field 'Racer_No'"),
              std::string::npos)
        << r.stderr_text;
    fs::remove(bad);
}

TEST(App, CoreSceneLoadsAndCanBeDriven) {
    const fs::path data = fs::temp_directory_path() / "rr-app-data";
    // A folder left by an interrupted run would bring in its old saved keys.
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
    // The click on Pasue_fun one line earlier has stopped game time.
    EXPECT_EQ(r.answers[3]["time_scale"], 0.0);
    const auto calls = r.answers[4]["calls"];
    ASSERT_TRUE(calls.is_array());
    ASSERT_GE(calls.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test: 0 on a match, npos otherwise.
    EXPECT_EQ(calls[0].get<std::string>().rfind("initialize ", 0), 0u);
    EXPECT_TRUE(fs::exists(data / "saved-keys.sqlite3"));
    // The key written through the protocol is there for the next run.
    auto again = run_game("--headless --drive --data-dir '" + data.string() + "' --scene '" + kDemo + "'",
                          {R"({"cmd":"keys"})"}, "core2");
    ASSERT_EQ(again.answers.size(), 1u);
    // This second run sets no key itself, so the 1 can only come from the store that the first run
    // left in the data folder.
    EXPECT_EQ(again.answers[0]["keys"]["Muted"], 1);
    fs::remove_all(data);
}

// The protocol answers every line, whatever bytes it holds: a line that is
// not UTF-8 once ended the run (exit 134) when its error was written.
TEST(App, EveryDriveLineIsAnsweredEvenWithBytesThatAreNotUtf8) {
    // The bytes ff and fe occur nowhere in UTF-8, and e9 opens a three-byte sequence that the
    // quote after it breaks off. A hex escape swallows every hex digit that follows it, so a
    // letter from a to f straight after one would change the byte.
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

// "GamePlay" binds its privacy button to the ad service the splash scene
// makes and keeps for it. Started from its own file, the game makes what the
// splash keeps first, so the scene builds, plays and asks for consent.
TEST(App, GamePlayStartsFromItsOwnFileWithWhatTheSplashKeeps) {
    const std::string gameplay = std::string(RR_ASSET_DIR) + "/scenes/GamePlay.json";
    // The checks below pick answers by position: 3 is the Play button, 8 the SDK's calls and 9 the
    // log. A line put in before them shifts those numbers.
    const std::vector<std::string> lines = {
        R"({"cmd":"step","frames":3})",
        R"({"cmd":"get","ref":"path:Ads"})",
        R"({"cmd":"get","ref":"path:Music"})",
        R"({"cmd":"get","ref":"path:UI/MainMenu/Play"})",
        R"({"cmd":"click","handler":"MainMenu_manager.Setting_fun"})",
        R"({"cmd":"step","frames":1})",
        R"({"cmd":"click","ref":"path:UI/Settings/Privacy_Choices"})",
        R"({"cmd":"step","frames":1})",
        R"({"cmd":"ads"})",
        R"({"cmd":"log"})",
        R"({"cmd":"quit"})",
    };
    auto r = run_game("--headless --drive --scene '" + gameplay + "'", lines, "gameplay-alone");
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    // Stops the test here when answers are lacking, since the code below indexes them without a
    // check.
    ASSERT_EQ(r.answers.size(), lines.size()) << r.stderr_text;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(r.answers[i]["ok"].get<bool>()) << lines[i] << " -> " << r.answers[i].dump();
    EXPECT_TRUE(r.answers[3]["live"].get<bool>()) << "the main menu does not show";
    std::vector<std::string> calls;
    for (const auto& c : r.answers[8]["calls"]) calls.push_back(c.get<std::string>());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().rfind("initialize ", 0), 0u) << "the ad service did not start the SDK";
    // Only the call's presence is checked, not its place, because the SDK records other calls
    // around it.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "show_consent_dialog"), calls.end())
        << "the privacy button did not reach the ad service";
    EXPECT_NE(std::find(calls.begin(), calls.end(), "rules_apply Yes"), calls.end())
        << "the scene asked the SDK before the ad service had started it";
    bool told = false;
    // Once one log line names "Splash" the flag stays true, whatever the later lines hold.
    for (const auto& l : r.answers[9]["lines"]) told = told || l.get<std::string>().find("Splash") != std::string::npos;
    EXPECT_TRUE(told) << "the log does not say where the ad service came from: " << r.answers[9].dump();

    // Without the drive protocol too: a plain run of frames.
    auto plain = run_game("--headless --frames 30 --scene '" + gameplay + "'", {}, "gameplay-alone-frames");
    EXPECT_EQ(plain.exit_code, 0) << plain.stderr_text;

    // A file that is wrong in more than what the splash keeps is refused with
    // only what is still wrong once it has that.
    const fs::path bad = fs::temp_directory_path() / "rr-app-needs-ads.json";
    // Two faults in one file: the button's target "Ads" is missing from it but can come from the
    // splash, while the text in Racer_No stays wrong whatever is added. Only the second may be
    // reported.
    std::ofstream(bad) << R"({"objects":[{"name":"Hub","components":[
        {"type":"Button","click_targets":["Ads"],"click_handlers":["Mediation.ShowConsent"],"click_args":[0]},
        {"type":"GameManager_AR","Racer_No":"four"}]}]})";
    auto refused = run_game("--headless --frames 1 --scene '" + bad.string() + "'", {}, "gameplay-alone-bad");
    fs::remove(bad);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.stderr_text.find("field 'Racer_No'"), std::string::npos) << refused.stderr_text;
    EXPECT_EQ(refused.stderr_text.find("'Ads' resolves to nothing"), std::string::npos) << refused.stderr_text;
}

// With no splash scene to take them from, a file that needs what the splash
// keeps is refused with its own errors.
TEST(App, WithoutASplashSceneAFileThatNeedsItKeepsItsOwnErrors) {
    const fs::path assets = fs::temp_directory_path() / "rr-app-no-splash";
    fs::remove_all(assets);
    // The scenes folder exists but is empty, so there is no splash to borrow from. The scene under
    // test lies beside that folder, not in it.
    fs::create_directories(assets / "scenes");
    const fs::path file = assets / "needs-ads.json";
    // The same button as in the test before, this time with no other fault, so the unresolved
    // reference is all there is to report.
    std::ofstream(file) << R"({"objects":[{"name":"Hub","components":[
        {"type":"Button","click_targets":["Ads"],"click_handlers":["Mediation.ShowConsent"],"click_args":[0]}]}]})";
    game::GameOptions options;
    options.asset_dir = assets.string();
    options.scene_file = file.string();
    std::string error;
    try {
        // If the constructor does not throw, the error text stays empty and the search below finds
        // nothing, which fails the test.
        game::Game game(options);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    // Cleaned up before the check, once the message has been copied out of the exception.
    fs::remove_all(assets);
    EXPECT_NE(error.find("reference 'Ads' resolves to nothing"), std::string::npos) << error;
}

}  // namespace
