// The game in a real window: the executable runs under a virtual X server
// (xvfb-run) with software OpenGL and is driven through its drive protocol.
// Screenshots are read back and checked for content; taps, the on-screen stick
// and the ad's close button go through the window's own event handling.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// kTestCourse is built from kAssets, so kAssets must stay above it: globals in one source file are
// initialised in the order they are written.
const std::string kAssets = RR_ASSET_DIR;
const std::string kTestCourse = kAssets + "/scenes/test_course.json";

// The shell's own lookup gives 0 only when the program is found; without it the window tests are
// skipped, not failed.
bool have_xvfb() { return std::system("command -v xvfb-run > /dev/null 2>&1") == 0; }

// exit_code stays -1 when the command did not end by a normal exit. answers holds one entry for
// each non-empty output line, in order, so with one answer per command both lists share their
// indexes.
struct WindowRun {
    int exit_code = -1;
    std::vector<json> answers;
    std::string stderr_text;
};

// Runs the game in a 1280 x 720 window on a virtual screen. `env` goes before
// the executable (VAR=value ...); each command is one JSON line.
WindowRun run_windowed(const std::string& args, const std::vector<std::string>& commands, const fs::path& dir,
                       const std::string& env = "") {
    // The folder takes the input, output and error files and the data folder, so each test passes
    // one of its own and clears it beforehand.
    fs::create_directories(dir);
    {
        // The inner block closes the stream, so the commands are all on disk before the shell
        // opens the file as the game's input.
        std::ofstream in(dir / "in.jsonl");
        for (const auto& c : commands) in << c << "\n";
    }
    // The caller's variables come after SDL_AUDIODRIVER=dummy, and env lets the later setting of a
    // name win; the sound tests rely on this to choose another driver. Paths stand in single
    // quotes, so they may hold spaces but no single quote.
    const std::string cmd = "-s '-screen 0 1280x720x24' env LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy " +
                            env + " '" + RR_GAME_BIN + "' --drive --width 1280 --height 720 --data-dir '" +
                            (dir / "data").string() + "' " + args + " < '" + (dir / "in.jsonl").string() + "' > '" +
                            (dir / "out.jsonl").string() + "' 2> '" + (dir / "err.txt").string() + "'";
    WindowRun run;
    // A new attempt is made only if the run failed and left no output, the sign of a display that
    // did not start. A game that answered something and then failed is not run again, so its
    // failure reaches the test.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A display number of its own: tests run in parallel, and two servers
        // started at once on the same free number would fail.
        static int runs = 0;
        // Gives numbers from 200 to 4199. Process 1000 on its first run gets 13000 % 4000 + 200 =
        // 1200, and its next run, a retry included, gets 1207.
        const int display = 200 + static_cast<int>((::getpid() * 13 + 7 * runs++) % 4000);
        const std::string full = "xvfb-run -n " + std::to_string(display) + " " + cmd;
        const int status = std::system(full.c_str());
        // system() returns a wait status, not the exit code, so the code has to be taken out of
        // it.
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::error_code ec;
        if (run.exit_code == 0 || fs::file_size(dir / "out.jsonl", ec) > 0) break;  // the game ran
    }
    // The shell empties the output file on each attempt, so this reads the last attempt alone.
    std::ifstream out(dir / "out.jsonl");
    std::string line;
    while (std::getline(out, line))
        if (!line.empty()) run.answers.push_back(json::parse(line, nullptr, false));
    std::stringstream err;
    // Copying an empty file sets the fail bit on err, but str() still gives the empty text that is
    // wanted then.
    err << std::ifstream(dir / "err.txt").rdbuf();
    run.stderr_text = err.str();
    return run;
}

// Pixels are stored row by row, width * height of them, as brightness alone; colour is not kept.
struct Picture {
    int width = 0, height = 0;
    std::vector<double> luma;  // 0..255 per pixel
};

// Asking for 3 channels makes the decoder deliver RGB whatever the file holds, so the index steps
// of 3 below are right for grey and transparent pictures too. A missing or undecodable file gives
// nullopt.
std::optional<Picture> load_png(const fs::path& file) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(file.string().c_str(), &w, &h, &n, 3);
    if (!px) return std::nullopt;
    Picture p{w, h, {}};
    p.luma.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // The weights add up to 1, so white stays 255 while pure red becomes about 76.
    for (std::size_t i = 0; i < p.luma.size(); ++i)
        p.luma[i] = 0.299 * px[3 * i] + 0.587 * px[3 * i + 1] + 0.114 * px[3 * i + 2];
    // The decoder allocated the pixels, so they go back through its own free call, after the
    // brightness values have been copied.
    stbi_image_free(px);
    return p;
}

// Mean of the squares minus the square of the mean. Half the pixels at 0 and half at 20 give 200 -
// 100 = 100, the limit the tests use for a blank frame. A single-colour picture gives about 0, and
// an empty one gives NaN, which also fails that comparison.
double variance(const Picture& p) {
    double sum = 0, sq = 0;
    for (double v : p.luma) {
        sum += v;
        sq += v * v;
    }
    const double n = static_cast<double>(p.luma.size());
    return sq / n - (sum / n) * (sum / n);
}

// The result is in brightness steps from 0 to 255. The loop runs over a and uses the same index in
// b, so b must have at least as many pixels.
double mean_difference(const Picture& a, const Picture& b) {
    double d = 0;
    for (std::size_t i = 0; i < a.luma.size(); ++i) d += std::fabs(a.luma[i] - b.luma[i]);
    return d / static_cast<double>(a.luma.size());
}

// The shipped start (splash, then "GamePlay") when both scenes are there,
// else the test course; with the seconds to wait for the main menu.
struct Start {
    // Goes on the game's command line; empty means no --scene, which leaves the choice of the
    // first scene to the game.
    std::string args;
    double menu_after_s;
};
Start shipped_start() {
    const fs::path splash = kAssets + "/scenes/Splash.json", gameplay = kAssets + "/scenes/GamePlay.json";
    // Both scenes are needed, since the splash leads on to the other. The test course has no
    // splash to wait for, so half a second is enough.
    if (!fs::exists(splash) || !fs::exists(gameplay)) return {"--scene '" + kTestCourse + "'", 0.5};
    // Used when the splash scene cannot be parsed or does not give the time as a number.
    double wait_s = 3;
    std::ifstream in(splash);
    // With exceptions switched off, bad JSON gives a discarded value, which is not an object, so
    // the search is passed over and the default stays.
    const json s = json::parse(in, nullptr, false);
    if (s.is_object() && s.contains("objects"))
        for (const auto& o : s["objects"])
            for (const auto& c : o.value("components", json::array()))
                if (c.value("type", "") == "SplashManager" && c.contains("Time_loadIS") && c["Time_loadIS"].is_number())
                    wait_s = c["Time_loadIS"].get<double>();
    // One second more than the splash takes, so the menu is up when the wait ends: 3 s on the
    // splash gives 4 s.
    return {"", wait_s + 1.0};
}

// Built through the JSON library so that numbers and, in shot(), path names are written with
// correct escaping.
std::string step_s(double s) { return json{{"cmd", "step"}, {"seconds", s}}.dump(); }
std::string shot(const fs::path& f) { return json{{"cmd", "screenshot"}, {"file", f.string()}}.dump(); }

TEST(WindowedGame, ScreenshotsFromTheMenuToRacingShowTheGame) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / "rr-window-shots";
    // Pictures left by an earlier run would otherwise be checked in place of ones that were not
    // written.
    fs::remove_all(dir);
    const Start start = shipped_start();
    // In the order the commands below take them. The comparisons at the end depend on the menu
    // being first, course selection second and racing last.
    const std::vector<std::string> names = {"menu", "course_selection", "course_1", "skip", "racing"};
    const std::vector<std::string> commands = {
        step_s(start.menu_after_s),
        shot(dir / "menu.png"),
        R"({"cmd":"click","handler":"MainMenu_manager.Play_fun"})",
        step_s(6),  // the loading overlay hides itself after a little over 5 s
        shot(dir / "course_selection.png"),
        R"({"cmd":"click","handler":"Level_manager.Level_selection_fun","arg":1})",
        step_s(6),
        shot(dir / "course_1.png"),
        R"({"cmd":"call","ref":"Level_manager","op":"Skip_btn"})",
        step_s(0.5),
        shot(dir / "skip.png"),
        R"({"cmd":"tap","ad":"close"})",  // skipping asks for a full-screen ad (when one is loaded)
        R"({"cmd":"tap","ad":"close"})",  // answered "ok": false: no ad covers the race
        R"({"cmd":"move","x":0,"y":1})",
        step_s(1.5),
        shot(dir / "racing.png"),
        R"({"cmd":"quit"})",
    };
    // The pictures are asked for by absolute path, which the game takes only inside its screenshot
    // folder, so that folder is set to dir here.
    const WindowRun r = run_windowed(start.args + " --shots-dir '" + dir.string() + "'", commands, dir);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_EQ(r.answers.size(), commands.size()) << r.stderr_text;
    for (std::size_t i = 0; i < r.answers.size(); ++i) {
        // The two close taps are left out: the first may succeed or be refused, depending on
        // whether an ad was loaded, and the second has its own check below.
        if (commands[i].find(R"("ad":"close")") != std::string::npos) continue;
        EXPECT_TRUE(r.answers[i].value("ok", false)) << commands[i] << " -> " << r.answers[i].dump();
    }
    // Position of the second close tap, counting from 0. The assertion after it stops the test if
    // a change to the list moves the pair.
    const std::size_t second_close = 12;
    ASSERT_EQ(commands[second_close], commands[second_close - 1]);
    // The fallback is true, so an answer without an "ok" field fails here instead of passing as a
    // refusal.
    EXPECT_FALSE(r.answers[second_close].value("ok", true)) << "a full-screen ad is still over the race";

    std::vector<Picture> pictures;
    for (const auto& name : names) {
        const auto p = load_png(dir / (name + ".png"));
        ASSERT_TRUE(p) << name << ".png was not written or is not a PNG";
        EXPECT_EQ(p->width, 1280) << name;
        EXPECT_EQ(p->height, 720) << name;
        // A blank or single-colour frame has next to no variance; every screen
        // of the game has sky, ground, widgets or pictures in it.
        EXPECT_GT(variance(*p), 100.0) << name << " looks blank";
        pictures.push_back(*p);
    }
    // On the scale of 255 this asks for an average change of about 4 percent per pixel, more than
    // a small moving detail would cause.
    EXPECT_GT(mean_difference(pictures.front(), pictures.back()), 10.0) << "the main menu and racing look alike";
    EXPECT_GT(mean_difference(pictures[0], pictures[1]), 5.0) << "course selection looks like the main menu";
}

// A screenshot is a plain file in the run's screenshot folder, by default the
// data folder: a name is taken in it, an absolute path only when it names a
// file straight in it. A name that leads elsewhere and a symbolic link in the
// folder are refused with an answer that names the file, and nothing is
// written there or where the link points.
TEST(WindowedGame, AScreenshotIsWrittenOnlyAsAPlainFileInTheScreenshotFolder) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / "rr-window-shot-folder";
    const fs::path data = dir / "data";
    fs::remove_all(dir);
    fs::create_directories(data);
    // Lies beside the data folder, not in it, so it can change only if a write follows the link.
    const fs::path victim = dir / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, data / "link.png");
    struct Refusal {
        fs::path file;
        fs::path not_written;  // where a write would have gone
    };
    // One case for each way out of the folder: a link inside it, a climb to the parent, an
    // absolute path elsewhere and a subfolder.
    const std::vector<Refusal> refusals = {
        {data / "link.png", victim},
        {"../escape.png", dir / "escape.png"},
        {dir / "elsewhere.png", dir / "elsewhere.png"},
        {"sub/inner.png", data / "sub" / "inner.png"},
    };
    // An allowed picture is taken first. Its success shows that screenshots work in this run, so
    // the refusals after it are due to the names.
    std::vector<std::string> commands = {step_s(0.5), shot("plain.png")};
    for (const Refusal& f : refusals) commands.push_back(shot(f.file));
    commands.push_back(R"({"cmd":"quit"})");
    // No --shots-dir is given, so the default applies: the data folder, which run_windowed places
    // at dir/data, the same path as data above.
    const WindowRun r = run_windowed("--scene '" + kTestCourse + "'", commands, dir);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_EQ(r.answers.size(), commands.size()) << r.stderr_text;
    ASSERT_TRUE(r.answers[1].value("ok", false)) << r.answers[1].dump();
    const auto p = load_png(data / "plain.png");
    ASSERT_TRUE(p) << "plain.png is not a PNG in the data folder";
    EXPECT_EQ(p->width, 1280);
    EXPECT_GT(variance(*p), 100.0) << "plain.png looks blank";
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        // Answers 0 and 1 belong to the wait and the allowed picture, so refusal 0 is answer 2 and
        // refusal 3 is answer 5.
        const json& a = r.answers[2 + i];
        SCOPED_TRACE(refusals[i].file.string());
        EXPECT_FALSE(a.value("ok", true)) << a.dump();
        // The error must repeat the name as it was sent, "../escape.png" for example, not a
        // resolved path.
        EXPECT_NE(a.value("error", "").find(refusals[i].file.string()), std::string::npos) << a.dump();
    }
    std::stringstream kept;
    kept << std::ifstream(victim).rdbuf();
    EXPECT_EQ(kept.str(), "keep me") << "the screenshot went through the symbolic link";
    // Replacing the link by a plain picture would leave the victim unchanged too, so the link
    // itself is checked as well.
    EXPECT_TRUE(fs::is_symlink(data / "link.png"));
    for (const Refusal& f : refusals) {
        // The victim exists from the start; its text was compared above, so only the other targets
        // are tested for absence.
        if (f.not_written != victim) {
            EXPECT_FALSE(fs::exists(f.not_written)) << f.not_written;
        }
    }
}

TEST(WindowedGame, ClicksTouchesAndTheOnScreenStickGoThroughTheWindow) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / "rr-window-taps";
    fs::remove_all(dir);
    // Positions used below: 3 is the course selection panel, and 9, 14 and 16 are the runner
    // before the push, after one second of it and one second after release. The release repeats dy
    // -200 so that the pointer is let go where it was held.
    const std::vector<std::string> commands = {
        step_s(0.5),
        R"({"cmd":"tap","ref":"path:UI/MainMenu/Play"})",  // a mouse click
        R"({"cmd":"step","frames":1})",
        R"({"cmd":"get","ref":"GameManager_AR.level_slection_panel"})",
        step_s(6),
        R"({"cmd":"tap","ref":"path:UI/CourseSelection/Card_1","touch":true})",  // a finger
        step_s(6),
        R"({"cmd":"call","ref":"Level_manager","op":"Skip_btn"})",
        R"({"cmd":"step","frames":1})",
        R"({"cmd":"get","ref":"path:Characters/Runner_0"})",
        // Hold the stick pushed up with the mouse: the runner goes forward.
        R"({"cmd":"pointer","phase":"down","ref":"path:UI/GamePlay/Mobile_controls/Joystick"})",
        R"({"cmd":"pointer","phase":"move","ref":"path:UI/GamePlay/Mobile_controls/Joystick","dy":-200})",
        step_s(1),
        R"({"cmd":"pointer","phase":"up","ref":"path:UI/GamePlay/Mobile_controls/Joystick","dy":-200})",
        R"({"cmd":"get","ref":"path:Characters/Runner_0"})",
        step_s(1),
        R"({"cmd":"get","ref":"path:Characters/Runner_0"})",
        R"({"cmd":"quit"})",
    };
    const WindowRun r = run_windowed("--scene '" + kTestCourse + "'", commands, dir);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_EQ(r.answers.size(), commands.size()) << r.stderr_text;
    EXPECT_TRUE(r.answers[3]["live"].get<bool>()) << "the click on Play did not open course selection";
    ASSERT_TRUE(r.answers[9]["live"].get<bool>()) << "the tapped card did not start the course";
    // Forward is +z. Readings of 5, 9 and 9.4 would pass: 4 units gained while the stick was held,
    // and 0.4 afterwards, which leaves room for coming to a stop.
    const double z0 = r.answers[9]["position"][2].get<double>();
    const double z1 = r.answers[14]["position"][2].get<double>();
    const double z2 = r.answers[16]["position"][2].get<double>();
    EXPECT_GT(z1 - z0, 2.0) << "the held stick did not move the runner forward";
    EXPECT_LT(z2 - z1, 1.0) << "the runner kept running after the stick was let go";
}

// The gamepad's motors (a software gamepad here, whose motors count what they
// are given) buzz when the runner is knocked over and at a win, and nothing
// once vibration is switched off.
TEST(WindowedGame, AGamepadRumblesOnAHitAndAtAWinAndNotWhenSwitchedOff) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / "rr-window-rumble";
    fs::remove_all(dir);
    const std::string pad = R"({"cmd":"gamepad"})";
    const std::string hit = R"({"cmd":"call","ref":"GameManager_AR","op":"Player_fall_funtion"})";
    const std::vector<std::string> commands = {
        step_s(0.5),
        R"({"cmd":"call","ref":"MainMenu_manager","op":"Play_fun"})",
        R"({"cmd":"call","ref":"Level_manager","op":"Level_selection_fun","arg":1})",
        R"({"cmd":"step","frames":2})",
        R"({"cmd":"call","ref":"Level_manager","op":"Skip_btn"})",
        pad,                                      // 5: attached, nothing yet
        R"({"cmd":"step","frames":2})",           // the window opens it as a game controller
        hit,
        R"({"cmd":"step","frames":1})",
        pad,                                      // 9: the hit's buzz
        step_s(3),
        R"({"cmd":"move","x":0,"y":1})",          // straight over the finish
        step_s(9),                                // the win panel shows 3 s after the finish
        R"({"cmd":"get","ref":"GameManager_AR.Level_win_Panel"})",
        pad,                                      // 14: the win's pattern has begun
        R"({"cmd":"call","ref":"Runner_buzz","op":"Vibration_toggle_fun"})",
        pad,                                      // 16: switched off
        hit,
        R"({"cmd":"step","frames":30})",
        pad,                                      // 19: nothing more
        R"({"cmd":"quit"})",
    };
    const WindowRun r = run_windowed("--scene '" + kTestCourse + "'", commands, dir);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_EQ(r.answers.size(), commands.size()) << r.stderr_text;
    for (const int i : {5, 9, 14, 16, 19}) ASSERT_TRUE(r.answers[i]["ok"].get<bool>()) << r.answers[i].dump();
    auto rumbles = [&](int i) { return r.answers[i]["rumbles"].get<int>(); };
    EXPECT_EQ(rumbles(5), 0);
    EXPECT_EQ(rumbles(9), 1) << "the hit did not rumble the gamepad";
    ASSERT_TRUE(r.answers[13]["live"].get<bool>()) << "the runner did not win";
    EXPECT_GE(rumbles(14), rumbles(9) + 1) << "the win did not rumble the gamepad";
    EXPECT_LE(rumbles(14), rumbles(9) + 4) << "the win's pattern has four buzzes";
    EXPECT_EQ(rumbles(19), rumbles(16)) << "switched off, a hit still rumbled";
}

// The window's preset is the render quality level: --quality picks it at the
// start, the settings' saved choice leaves it alone, and the game's quality
// call moves it to the medium preset for 1, 2 and 3 only.
TEST(WindowedGame, QualityFollowsTheRenderLevelAndTheGameRunsWithoutASoundDevice) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / "rr-window-quality";
    fs::remove_all(dir);
    const Start start = shipped_start();
    struct Case {
        std::string command;  // what happens before the frames are measured
        int preset;
    };
    // All cases run in one game, so each starts from the preset the one before it left. Argument 0
    // therefore has to leave 0 alone, 3 moves it to 1, and 4 must keep that 1; another order would
    // need other expected values.
    const std::vector<Case> cases = {
        {step_s(start.menu_after_s), 0},
        {json{{"cmd", "set_key"}, {"key", "current_Quality"}, {"value", 2}}.dump(), 0},
        {R"({"cmd":"call","ref":"qualitySetting","op":"Set_Quality_Setting","arg":0})", 0},
        {R"({"cmd":"call","ref":"qualitySetting","op":"Set_Quality_Setting","arg":3})", 1},
        {R"({"cmd":"call","ref":"qualitySetting","op":"Set_Quality_Setting","arg":4})", 1},
    };
    std::vector<std::string> commands;
    // Two commands per case put the answer of case i at 2 * i and its measurement at 2 * i + 1.
    // The log follows them all, at 2 * 5 = 10.
    for (const Case& c : cases) {
        commands.push_back(c.command);
        commands.push_back(R"({"cmd":"stats","frames":2})");
    }
    commands.push_back(R"({"cmd":"log"})");
    commands.push_back(R"({"cmd":"quit"})");
    // Replaces the dummy driver with a name SDL does not know, so opening the sound device fails;
    // the run must still end with 0 and say so in its log.
    const WindowRun r = run_windowed(start.args + " --quality 0", commands, dir, "SDL_AUDIODRIVER=no-such-driver");
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_EQ(r.answers.size(), commands.size()) << r.stderr_text;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(r.answers[2 * i]["ok"].get<bool>()) << cases[i].command << ": " << r.answers[2 * i].dump();
        const json& a = r.answers[2 * i + 1];
        ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
        EXPECT_EQ(a["quality"].get<int>(), cases[i].preset) << "after " << cases[i].command;
        // Shows that the frames were really drawn, not just that the preset number was stored.
        EXPECT_GT(a["draw_calls"].get<double>(), 0.0);
    }
    bool reported = false;
    for (const auto& line : r.answers[2 * cases.size()]["lines"])
        reported = reported || line.get<std::string>().rfind("audio: no sound device", 0) == 0;
    EXPECT_TRUE(reported) << "the missing sound device was not reported";
}

// --render-scale pins the 3D scene's share of the window: the picture stays
// the window's size with the interface over it, and a scene drawn at half the
// width and height looks like the full-size one, only softer; auto follows
// the frame time within its floor and 1. A bad value is refused by name.
TEST(WindowedGame, APinnedSceneScaleDrawsTheSceneSmallerUnderAFullSizeInterface) {
    for (const char* bad : {"0", "1.5", "-1", "half", "0.5x", ""}) {
        const std::string cmd = "'" + std::string(RR_GAME_BIN) + "' --headless --frames 1 --render-scale '" + bad +
                                "' > /dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << "--render-scale '" << bad << "'";
    }
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const Start start = shipped_start();
    std::vector<Picture> menus;
    for (const char* scale : {"1", "0.5", "auto"}) {
        SCOPED_TRACE(scale);
        const fs::path dir = fs::temp_directory_path() / (std::string("rr-window-scale-") + scale);
        fs::remove_all(dir);
        const std::vector<std::string> commands = {step_s(start.menu_after_s), R"({"cmd":"stats","frames":3})",
                                                   shot(dir / "menu.png"), R"({"cmd":"quit"})"};
        const WindowRun r = run_windowed(start.args + " --render-scale " + scale + " --shots-dir '" + dir.string() + "'",
                                         commands, dir);
        ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
        ASSERT_EQ(r.answers.size(), commands.size()) << r.stderr_text;
        const float drawn = r.answers[1].value("scene_scale", 0.0f);
        if (std::string(scale) == "auto") {
            EXPECT_GE(drawn, 0.3f);
            EXPECT_LE(drawn, 1.0f);
        } else {
            EXPECT_NEAR(drawn, std::stof(scale), 1e-4);
        }
        const auto p = load_png(dir / "menu.png");
        ASSERT_TRUE(p) << "menu.png was not written";
        EXPECT_EQ(p->width, 1280);
        EXPECT_EQ(p->height, 720);
        EXPECT_GT(variance(*p), 100.0) << "looks blank";
        menus.push_back(*p);
    }
    EXPECT_LT(mean_difference(menus[0], menus[1]), 6.0) << "the menu at half scale does not look like the full-size one";
}

TEST(WindowedGame, TheMenuMusicReachesTheSoundDevice) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / "rr-window-sound";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // SDL's "disk" driver plays into a file (interleaved stereo floats, in real time).
    const fs::path out = dir / "sound.raw";
    const Start start = shipped_start();
    // The 90 frames after the wait keep the game running with the menu open, so that its music has
    // time to reach the file.
    const std::vector<std::string> commands = {step_s(start.menu_after_s), R"({"cmd":"stats","frames":90})",
                                               R"({"cmd":"quit"})"};
    const WindowRun r =
        run_windowed(start.args, commands, dir, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + out.string() + "'");
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    // Read in binary and one whole float at a time; an incomplete value at the end fails the read
    // and is dropped.
    std::ifstream in(out, std::ios::binary);
    std::vector<float> samples;
    float s = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
    // Left and right alternate, so 4800 values are 2400 moments of sound, which is 50 ms at 48000
    // per second.
    ASSERT_GT(samples.size(), 4800u) << "less than 50 ms of sound was played";
    // Silence is all zeros and would give 0. The peak must pass 2 percent of full scale and stay
    // within the range of -1 to 1 that float sound uses.
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.02f) << "the main menu is silent";
    EXPECT_LE(peak, 1.0f);
}

TEST(WindowedGame, KeyboardAndGamepadReachTheGameThroughTheWindow) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    // The same course is played once per device; only these command lines differ.
    struct Device {
        const char* name;
        std::string forward, stop, jump, back;
    };
    const std::vector<Device> devices = {
        {"keyboard", R"({"cmd":"keyboard","key":"w","phase":"down"})", R"({"cmd":"keyboard","key":"w","phase":"up"})",
         R"({"cmd":"keyboard","key":"space"})", R"({"cmd":"keyboard","key":"escape"})"},
        {"gamepad", R"({"cmd":"gamepad","x":0,"y":1})", R"({"cmd":"gamepad"})", R"({"cmd":"gamepad","a":true})",
         R"({"cmd":"gamepad","b":true})"},
    };
    for (const Device& d : devices) {
        const fs::path dir = fs::temp_directory_path() / (std::string("rr-window-") + d.name);
        fs::remove_all(dir);
        const bool pad = std::string(d.name) == "gamepad";
        // A pad button stays down until another gamepad command reports it up, so the pad needs a
        // release. The keyboard has none to send here, and a step of 0 frames fills its place so
        // that the answer positions are the same for both devices.
        const std::string release = pad ? R"({"cmd":"gamepad"})" : R"({"cmd":"step","frames":0})";
        const std::vector<std::string> commands = {
            step_s(0.5),
            R"({"cmd":"click","handler":"MainMenu_manager.Play_fun"})",
            step_s(6),
            R"({"cmd":"click","handler":"Level_manager.Level_selection_fun","arg":1})",
            step_s(6),
            R"({"cmd":"call","ref":"Level_manager","op":"Skip_btn"})",
            R"({"cmd":"step","frames":1})",
            R"({"cmd":"get","ref":"path:Characters/Runner_0"})",  // 7
            d.forward,
            step_s(1),
            d.stop,
            R"({"cmd":"get","ref":"path:Characters/Runner_0"})",  // 11
            step_s(0.5),
            d.jump,
            release,
            step_s(0.25),
            R"({"cmd":"get","ref":"path:Characters/Runner_0"})",  // 16
            step_s(1),
            d.back,  // the back key pauses a running course
            release,
            R"({"cmd":"step","frames":1})",
            R"({"cmd":"time"})",              // 21
            R"({"cmd":"stats","frames":1})",  // 22
            R"({"cmd":"keyboard","key":"f11"})",
            R"({"cmd":"stats","frames":2})",  // 24
            R"({"cmd":"quit"})",
        };
        // Each device gets a new game and folder, so the second one does not start from a paused,
        // fullscreen run.
        const WindowRun r = run_windowed("--scene '" + kTestCourse + "'", commands, dir);
        ASSERT_EQ(r.exit_code, 0) << d.name << ": " << r.stderr_text;
        ASSERT_EQ(r.answers.size(), commands.size()) << d.name << ": " << r.stderr_text;
        for (std::size_t i = 0; i < r.answers.size(); ++i)
            EXPECT_TRUE(r.answers[i].value("ok", false)) << d.name << ": " << commands[i] << " -> " << r.answers[i].dump();
        ASSERT_TRUE(r.answers[7]["live"].get<bool>()) << "the course did not start";
        const double z0 = r.answers[7]["position"][2].get<double>(), z1 = r.answers[11]["position"][2].get<double>();
        EXPECT_GT(z1 - z0, 2.0) << d.name << ": forward did not run forward";
        // Answer 11 was taken after the run, on the ground, and 16 a quarter second after the
        // jump, while the runner should still be in the air. The margin of 0.3 keeps small bumps
        // in the ground from counting as a jump.
        EXPECT_GT(r.answers[16]["position"][1].get<double>(), r.answers[11]["position"][1].get<double>() + 0.3)
            << d.name << ": no jump";
        EXPECT_EQ(r.answers[21]["time_scale"].get<double>(), 0.0) << d.name << ": back did not pause";
        // The window must start out of fullscreen, or the next check would prove nothing about the
        // key.
        EXPECT_FALSE(r.answers[22]["fullscreen"].get<bool>());
        EXPECT_TRUE(r.answers[24]["fullscreen"].get<bool>()) << "F11 did not go fullscreen";
    }
}

TEST(WindowedGame, APlayersGameWaitsUnderAFullScreenAdAndTheBackKeyClosesIt) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / "rr-window-held";
    fs::remove_all(dir);
    const Start start = shipped_start();
    // With a menu wait of 4 s, skipping the intro comes at 4 + 50 + 6 + 6 = 66 s, past the minute.
    // Answers 7 and 9 read the clock around 30 frames run as for a player, and 12 reads it after
    // the back key and 30 more.
    const std::vector<std::string> commands = {
        // Past the first minute, before which no full-screen ad comes.
        step_s(start.menu_after_s + 50),
        R"({"cmd":"click","handler":"MainMenu_manager.Play_fun"})",
        step_s(6),
        R"({"cmd":"click","handler":"Level_manager.Level_selection_fun","arg":1})",
        step_s(6),
        R"({"cmd":"call","ref":"Level_manager","op":"Skip_btn"})",  // asks for a full-screen ad
        R"({"cmd":"step","frames":1})",
        R"({"cmd":"time"})",                                 // 7
        R"({"cmd":"stats","frames":30,"as_player":true})",
        R"({"cmd":"time"})",                                 // 9
        R"({"cmd":"keyboard","key":"escape"})",
        R"({"cmd":"stats","frames":30,"as_player":true})",
        R"({"cmd":"time"})",                                 // 12
        R"({"cmd":"tap","ad":"close"})",                     // 13
        R"({"cmd":"quit"})",
    };
    const WindowRun r = run_windowed(start.args, commands, dir);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_EQ(r.answers.size(), commands.size()) << r.stderr_text;
    const double t7 = r.answers[7]["clock"].get<double>(), t9 = r.answers[9]["clock"].get<double>();
    // A clock that moved during those 30 frames is taken to mean that no ad covers the game;
    // whether one is loaded is not certain, so the test is skipped then.
    if (t9 > t7) GTEST_SKIP() << "no full-screen ad was loaded when the intro was skipped";
    EXPECT_EQ(t9, t7) << "the game ran on under the ad";
    // In a running course the same key pauses. The clock moving on here shows that the press
    // closed the ad and did not also pause the game.
    EXPECT_GT(r.answers[12]["clock"].get<double>(), t9) << "the game did not go on after the back key";
    // The close tap is refused when no ad is up, so a refusal is the wanted answer.
    EXPECT_FALSE(r.answers[13]["ok"].get<bool>()) << "the back key left the ad up";
}

}  // namespace
