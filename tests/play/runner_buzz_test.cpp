// The phone in the hand: the device's vibration on a knock-over and at a
// result, raced on the test course with real contacts (a recording double in
// place of the device), and the settings switch that turns it off, kept in
// the save file across a restart of the shipped game.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/runtime/drive.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/GameManager_AR.h"
#include "play/Runner_buzz.h"
#include "play/saved_key_names.h"
#include "play/test_course_engine.h"
#include "support/recording_haptics.h"

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<int>>;
using play_test::TestCourseEngine;
using nlohmann::json;

const std::vector<int> kHit{60};
const std::vector<int> kWin{70, 60, 70, 60, 70, 120, 260};
const std::vector<int> kLose{400};
const std::vector<int> kStop{};  // an empty pattern: the motors stop

struct CourseRun {
    const char* what;
    float move_x, move_y;  // held from the start
    std::function<bool(TestCourseEngine&)> done;
    std::vector<int> buzz;  // what the device is asked, once, with vibration on
};

bool lose_panel(TestCourseEngine& c) { return c.gm->Level_lose_panel->active_self(); }
bool win_panel(TestCourseEngine& c) { return c.gm->Level_win_Panel->active_self(); }

TEST(RunnerBuzz, AHitBuzzesOnceAWinPlaysItsPatternALossOneLongBuzzAndOffNothing) {
    const CourseRun runs[] = {
        // At the box hazard at (-4.5, 8): knocked over, then on standing up.
        {"hit", -0.5625f, 1, [](TestCourseEngine& c) { return c.knocked(); }, kHit},
        {"win", 0, 1, win_panel, kWin},               // straight over the finish
        {"lose", 1, 0, lose_panel, kLose},            // off the floor into the fail zone
    };
    for (const CourseRun& r : runs) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(r.what) + (on ? ", vibration on" : ", vibration off"));
            TestCourseEngine c;
            testing_support::RecordingHaptics device;
            c.engine->set_haptics(&device);
            auto* buzz = c.scene().find<play::Runner_buzz>();
            ASSERT_NE(buzz, nullptr);
            EXPECT_TRUE(buzz->enabled()) << "on when never written";
            if (!on) buzz->Vibration_toggle_fun();
            EXPECT_EQ(device.take_calls(), on ? Calls{} : Calls{kStop}) << "switching off only stops the motors";
            c.move(r.move_x, r.move_y);
            ASSERT_TRUE(c.run_until([&] { return r.done(c); }, 8.0f)) << r.what << " never came";
            c.seconds(0.5f);
            EXPECT_EQ(device.take_calls(), on ? Calls{r.buzz} : Calls{});
        }
    }
}

TEST(RunnerBuzz, EveryHitBuzzesAgainButTheDevelopersFallKeyDoesNot) {
    TestCourseEngine c;
    testing_support::RecordingHaptics device;
    c.engine->set_haptics(&device);
    c.seconds(0.5f);
    c.gm->Player_fall_funtion();
    c.seconds(1.0f);
    c.gm->Player_fall_funtion();  // a second hit while limp
    EXPECT_EQ(device.take_calls(), (Calls{kHit, kHit}));
    c.seconds(3.0f);
    platform::InputEvent fall_key = platform::InputEvent::of(platform::InputEvent::Kind::KeyPress);
    fall_key.name = "i";
    c.engine->input().queue(fall_key);
    c.frames(1);
    ASSERT_TRUE(c.knocked()) << "the fall key did not knock the runner over";
    c.seconds(3.0f);
    EXPECT_EQ(device.take_calls(), Calls{}) << "the fall key is no hit";
}

// Switching on buzzes once, so the player feels that it is on.
TEST(RunnerBuzz, SwitchingBackOnBuzzesOnceAndAnyStoredValueButZeroIsOn) {
    TestCourseEngine c;
    testing_support::RecordingHaptics device;
    c.engine->set_haptics(&device);
    auto* buzz = c.scene().find<play::Runner_buzz>();
    platform::SavedKeys& keys = c.engine->keys();
    buzz->Vibration_toggle_fun();
    EXPECT_EQ(keys.record(play::saved::kVibrationSwitch.name)->value, 0);
    buzz->Vibration_toggle_fun();
    EXPECT_EQ(keys.record(play::saved::kVibrationSwitch.name)->value, 1);
    EXPECT_EQ(device.take_calls(), (Calls{kStop, kHit}));
    // A stored value other than 0 counts as on, as the ghost's switch reads it.
    keys.set_record(play::saved::kVibrationSwitch.name, platform::SavedRecord{7, {}});
    EXPECT_TRUE(buzz->enabled());
}

// The shipped game over a real save file: the settings button, tapped as a
// player taps it, switches vibration off; after a restart the label says so
// and a hit buzzes nothing.
class VibrationSwitch : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("rr-vibration-" + std::to_string(::getpid()));
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override { fs::remove_all(dir); }

    struct Shipped {
        game::Game game;
        platform::Driver driver{game.engine()};
        testing_support::RecordingHaptics device;
        explicit Shipped(const fs::path& dir) : game([&] {
              game::GameOptions o;
              o.data_dir = dir.string();
              return o;
          }()) {
            game.engine().set_haptics(&device);
            game.boot_to_gameplay();
            game.frames(60);
        }
        json tap(const std::string& path) {
            if (auto* ads = game.engine().local_ads()) ads->close_overlay();
            return json::parse(driver.handle(json{{"cmd", "click"}, {"ref", "path:" + path}}.dump()));
        }
        std::string label() {
            platform::SceneObject* o = game.scene().find_path("UI/Settings/Vibration/Label");
            return o ? o->get<platform::Text>()->text : "(none)";
        }
    };
};

TEST_F(VibrationSwitch, TheSettingsButtonTurnsItOffForGood) {
    {
        Shipped s(dir);
        EXPECT_EQ(s.label(), "Vibration: on");
        ASSERT_TRUE(s.tap("UI/MainMenu/Settings")["ok"]);
        s.game.frames(2);
        const json r = s.tap("UI/Settings/Vibration");
        ASSERT_TRUE(r["ok"]) << r.dump();
        EXPECT_EQ(s.label(), "Vibration: off");
        EXPECT_EQ(s.device.take_calls(), Calls{kStop}) << "switching off only stops the motors";
    }
    {
        platform::SqliteSavedKeys file((dir / "saved-keys.sqlite3").string(), nullptr);
        ASSERT_TRUE(file.record("Vibration").has_value());
        EXPECT_EQ(file.record("Vibration")->value, 0);
    }
    Shipped s(dir);
    EXPECT_EQ(s.label(), "Vibration: off");
    s.game.start_course(1, false);
    play::GameManager_AR::instance()->Player_fall_funtion();
    s.game.frames(10);
    EXPECT_EQ(s.device.take_calls(), Calls{});
    // Back on, the same hit buzzes.
    s.game.scene().find<play::Runner_buzz>()->Vibration_toggle_fun();
    play::GameManager_AR::instance()->Player_fall_funtion();
    EXPECT_EQ(s.device.take_calls(), (Calls{kHit, kHit}));
}

}  // namespace
