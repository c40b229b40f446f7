// The test course played end to end through the real executable and its
// drive protocol: menu, course card, skipped intro, the character run over the
// finish with the move input, and the result panel after its delay.
//
// All commands are written before the run, so the script samples the scene on
// a fixed grid (every 3 frames, 0.05 s) and the checks read the samples: the
// moment the player leaves the finish is the first sample with the touch
// controls hidden (both result flows hide them at once).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run_game.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kCourse = std::string(RR_ASSET_DIR) + "/scenes/test_course.json";
constexpr int kSampleFrames = 3;

// A drive script with named samples.
struct Script {
    std::vector<std::string> lines;
    std::vector<std::string> labels;  // one per line; empty for lines not read back

    void add(const json& cmd, std::string label = "") {
        lines.push_back(cmd.dump());
        labels.push_back(std::move(label));
    }
    void step_seconds(double s) { add({{"cmd", "step"}, {"seconds", s}}); }
    void click(const std::string& handler, std::optional<int> arg = std::nullopt) {
        json c{{"cmd", "click"}, {"handler", handler}};
        if (arg) c["arg"] = *arg;
        add(c, "click " + handler);
    }
    void move(double x, double y) { add({{"cmd", "move"}, {"x", x}, {"y", y}}, "move"); }
    // Steps `seconds` in samples, reading back these objects after each step.
    void sample(double seconds, const std::vector<std::string>& refs) {
        const int n = static_cast<int>(seconds * 60.0 / kSampleFrames + 0.5);
        for (int i = 0; i < n; ++i) {
            add({{"cmd", "step"}, {"frames", kSampleFrames}}, "sample");
            for (const auto& r : refs) add({{"cmd", "get"}, {"ref", r}}, r);
        }
    }
};

// What a run answered, read back by label.
struct Samples {
    struct Row {
        double clock = 0;
        json objects = json::object();  // ref -> the "get" answer
    };
    std::vector<Row> rows;
    json keys;
    json fields = json::object();  // label -> value of a "field" answer
    std::vector<std::string> log;
    std::vector<std::string> failures;  // answers with ok false
    std::vector<json> answers;          // every answer, in order

    // Clock of the first sample at which `ref` is active as asked (after `from`).
    std::optional<double> first(const std::string& ref, bool active, double from = -1) const {
        for (const Row& r : rows)
            if (r.clock > from && r.objects.contains(ref) && r.objects[ref]["active_self"] == active) return r.clock;
        return std::nullopt;
    }
    // Whether `ref` was active in the sample at or just before clock `t`.
    bool active_at(const std::string& ref, double t) const {
        bool seen = false;
        for (const Row& r : rows) {
            if (r.clock > t + 1e-6) break;
            if (r.objects.contains(ref)) seen = r.objects[ref]["active_self"].get<bool>();
        }
        return seen;
    }
    // The "get" answer for `ref` in the sample taken at clock `t`.
    json at(const std::string& ref, double t) const {
        for (const Row& r : rows)
            if (std::abs(r.clock - t) < 1e-6 && r.objects.contains(ref)) return r.objects[ref];
        return {};
    }
};

Samples play(Script script, const std::string& tag) {
    script.add({{"cmd", "keys"}}, "keys");
    script.add({{"cmd", "log"}}, "log");
    script.add({{"cmd", "quit"}});
    const fs::path data = fs::temp_directory_path() / ("rr-course-e2e-" + tag);
    fs::remove_all(data);
    auto run = testing_support::run_game(
        "--headless --drive --seed 7 --data-dir '" + data.string() + "' --scene '" + kCourse + "'", script.lines,
        "course-" + tag);
    fs::remove_all(data);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_EQ(run.answers.size(), script.lines.size()) << run.stderr_text;

    Samples s;
    s.answers = run.answers;
    for (std::size_t i = 0; i < run.answers.size() && i < script.labels.size(); ++i) {
        const json& a = run.answers[i];
        const std::string& label = script.labels[i];
        if (!a.value("ok", false)) s.failures.push_back(script.lines[i] + " -> " + a.dump());
        if (label == "sample") {
            s.rows.push_back({a.value("clock", 0.0), json::object()});
        } else if (label == "keys") {
            s.keys = a["keys"];
        } else if (label == "log") {
            for (const auto& l : a["lines"]) s.log.push_back(l.get<std::string>());
        } else if (a.contains("value")) {
            s.fields[label] = a["value"];
        } else if (!label.empty() && a.contains("active_self") && !s.rows.empty()) {
            s.rows.back().objects[label] = a;
        }
    }
    return s;
}

// Position of a debug log line in the run's log, or -1.
int log_index(const Samples& s, const std::string& line) {
    for (std::size_t i = 0; i < s.log.size(); ++i)
        if (s.log[i] == line) return static_cast<int>(i);
    return -1;
}
bool logged(const Samples& s, const std::string& line) { return log_index(s, line) >= 0; }

const std::string kControls = "GameManager_AR.Mobile_controls";
const std::string kWinPanel = "GameManager_AR.Level_win_Panel";
const std::string kLosePanel = "GameManager_AR.Level_lose_panel";
const std::string kWinCamera = "GameManager_AR.Win_camera[0]";

// Menu, course card 1, half a second of intro, skip.
// Each click is pressed in the input step of a frame of its own, which it runs.
Script course_started() {
    Script s;
    s.add({{"cmd", "step"}, {"frames", 2}});
    s.click("MainMenu_manager.Play_fun");
    s.click("Level_manager.Level_selection_fun", 1);
    s.add({{"cmd", "step"}, {"frames", 27}});
    s.click("Level_manager.Skip_btn");
    return s;
}

TEST(CourseEndToEnd, PlayerFirstOverTheFinishWinsAndOpensTheNextCourse) {
    Script s = course_started();
    s.move(0, 1);  // straight down the course, which faces +Z like the camera
    s.sample(5.0, {kControls, kWinCamera, kWinPanel});
    s.move(0, 0);  // stand still past the finish, well before the floor ends
    s.sample(4.0, {kControls, kWinPanel, kLosePanel});
    const Samples r = play(s, "win");
    EXPECT_TRUE(r.failures.empty()) << r.failures.front();

    const auto finished = r.first(kControls, false);
    ASSERT_TRUE(finished) << "the player never left the finish";
    EXPECT_EQ(r.first(kWinCamera, true), finished);
    const auto panel = r.first(kWinPanel, true);
    ASSERT_TRUE(panel) << "no win panel";
    EXPECT_NEAR(*panel - *finished, 3.0, 0.06);
    EXPECT_FALSE(r.active_at(kLosePanel, 100.0));
    EXPECT_TRUE(logged(r, "Player comes to win point"));
    // The racers get there later; they no longer change the result shown.
    const int racer = log_index(r, "Racer comes to win point");
    if (racer >= 0) {
        EXPECT_GT(racer, log_index(r, "Player comes to win point"));
    }
    EXPECT_TRUE(logged(r, "0ss0"));
    EXPECT_TRUE(logged(r, "call1"));
    EXPECT_EQ(r.keys.value("Unlocked_levels", -1), 1);
    EXPECT_EQ(r.keys.value("Current_Level", -1), 0);
}

TEST(CourseEndToEnd, AWinnerWhoKeepsRunningAndJumpingStaysTheWinner) {
    // Forward held and jump pressed all the way, past the finish towards the
    // floor's end and the fail zone below it; then home.
    const std::string runner = "path:Characters/Runner_0";
    const std::string menu = "GameManager_AR.MainMenu_panel";
    Script s = course_started();
    s.move(0, 1);
    for (int i = 0; i < 20; ++i) {
        s.add({{"cmd", "jump"}});
        s.sample(0.5, {kControls, kWinPanel, kLosePanel, runner});
    }
    s.click("GameManager_AR.Home_fun");
    s.sample(2.0, {kWinPanel, kLosePanel, menu});
    const Samples r = play(s, "win-run-on");
    EXPECT_TRUE(r.failures.empty()) << r.failures.front();

    const auto finished = r.first(kControls, false);
    ASSERT_TRUE(finished) << "the player never left the finish";
    ASSERT_TRUE(r.first(kWinPanel, true)) << "no win panel";
    EXPECT_FALSE(r.first(kLosePanel, true)) << "a lose panel over the win";
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "Player comes to win point"), 1);
    // It stopped just past the line (the finish at z 17, the floor's end at z 30).
    const json end = r.at(runner, *r.first(kWinPanel, true));
    EXPECT_LT(end["position"][2].get<double>(), 19.5);
    EXPECT_NEAR(end["position"][1].get<double>(), 0.0, 0.05);
    // Home leaves the main menu with no result panel over it.
    const double last = r.rows.back().clock;
    EXPECT_TRUE(r.active_at(menu, last));
    EXPECT_FALSE(r.active_at(kLosePanel, last));
}

TEST(CourseEndToEnd, ARacerFirstOverTheFinishLosesTheCourse) {
    Script s = course_started();
    // Let the racers run the whole course (about 19 m at 2.5 m/s) first.
    s.step_seconds(9.0);
    s.add({{"cmd", "field"}, {"ref", "GameManager_AR.isfailed"}}, "isfailed");
    s.move(0, 1);
    s.sample(5.0, {kControls, kWinCamera, kLosePanel});
    s.move(0, 0);
    s.sample(2.0, {kControls, kWinPanel, kLosePanel});
    const Samples r = play(s, "lose");
    EXPECT_TRUE(r.failures.empty()) << r.failures.front();

    EXPECT_TRUE(logged(r, "Racer comes to win point"));
    EXPECT_EQ(r.fields.value("isfailed", false), true);  // before the player moved
    const auto finished = r.first(kControls, false);
    ASSERT_TRUE(finished) << "the player never left the finish";
    const auto panel = r.first(kLosePanel, true);
    ASSERT_TRUE(panel) << "no lose panel";
    EXPECT_NEAR(*panel - *finished, 1.0, 0.06);
    EXPECT_FALSE(r.first(kWinCamera, true));
    EXPECT_FALSE(r.active_at(kWinPanel, 100.0));
    EXPECT_FALSE(logged(r, "Player comes to win point"));
    EXPECT_EQ(r.keys.value("Unlocked_levels", 0), 0);
}

TEST(CourseEndToEnd, TheBoxHazardKnocksTheRunnerOverOnceAndItStandsUpWhereTheRagdollLies) {
    const std::string runner = "path:Characters/Runner_0";
    const std::string ragdoll = "path:Characters/Runner_0_Ragdoll";
    Script s = course_started();
    s.move(-0.5625, 1);  // from the start (0, 0) straight through the box hazard at (-4.5, 8)
    s.sample(4.4, {runner, ragdoll});  // through it again once up, and stop before the floor's edge
    s.move(0, 0);
    s.sample(0.5, {runner, ragdoll});
    const Samples r = play(s, "hazard");
    EXPECT_TRUE(r.failures.empty()) << r.failures.front();

    const auto knocked = r.first(runner, false);
    ASSERT_TRUE(knocked) << "the runner was never knocked over";
    EXPECT_TRUE(r.active_at(ragdoll, *knocked));
    const json before = r.at(runner, *knocked);
    const json limp = r.at(ragdoll, *knocked);
    EXPECT_NEAR(limp["position"][2].get<double>(), before["position"][2].get<double>(), 0.05);
    EXPECT_NEAR(limp["position"][2].get<double>(), 7.4, 0.6);  // at the hazard's near side

    const auto standing = r.first(runner, true, *knocked);
    ASSERT_TRUE(standing) << "the runner never stood up";
    EXPECT_NEAR(*standing - *knocked, 2.1, 0.06);
    EXPECT_FALSE(r.active_at(ragdoll, *standing));
    // Up where the ragdoll lay (it may have taken a step or two since).
    const json up = r.at(runner, *standing);
    const json lay = r.at(ragdoll, *standing);
    EXPECT_NEAR(up["position"][0].get<double>(), lay["position"][0].get<double>(), 0.5);
    EXPECT_NEAR(up["position"][2].get<double>(), lay["position"][2].get<double>(), 0.5);
    // Running on through the hazard (it spans z 7.4 to 8.6): its box is off, so no second fall.
    EXPECT_FALSE(r.first(runner, false, *standing));
    const json end = r.at(runner, r.rows.back().clock);
    EXPECT_GT(end["position"][2].get<double>(), 8.8);
    EXPECT_GT(end["position"][0].get<double>(), -6.0);  // still on the floor
    EXPECT_NEAR(end["position"][1].get<double>(), 0.0, 0.05);
}

TEST(CourseEndToEnd, TheSameScriptAndSeedPlayTheSameRace) {
    // Racers, the runner, capsules and the knock-over all in one script.
    const std::vector<std::string> watched = {"path:Characters/Runner_0", "path:Characters/Runner_0_Ragdoll",
                                              "path:Racers/Racer_1_3", "path:Racers/Racer_1_6", kWinCamera};
    Script s = course_started();
    s.move(-0.5625, 1);
    s.sample(3.0, watched);
    s.move(0.3, 1);
    s.sample(4.0, watched);
    s.move(0, 0);
    s.add({{"cmd", "tagged"}, {"tag", "Capsule"}}, "capsules");
    const Samples first = play(s, "same-a");
    const Samples second = play(s, "same-b");
    ASSERT_EQ(first.answers.size(), second.answers.size());
    for (std::size_t i = 0; i < first.answers.size(); ++i)
        ASSERT_EQ(first.answers[i], second.answers[i]) << "answer " << i << " to " << s.lines[i];
}

}  // namespace
