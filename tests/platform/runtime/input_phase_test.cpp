// The frame's input step: every device's and the drive's events are handled
// in one step of the frame, in order, against one layout of the canvas, ads
// first, before the frame's ticks.
#include "platform/runtime/input_phase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/engine_components.h"
#include "platform/services/local_ad_sdk.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Writes down what happened, in order: a press by its argument, a frame tick
// with the frame's input as the components see it. Press 2 shows `cover`.
class Recorder : public Component {
public:
    std::vector<std::string> seen;
    ObjectRef cover;
    void Pressed(int which) {
        seen.push_back("press " + std::to_string(which));
        if (which == 2 && cover.get()) cover.get()->set_active(true);
    }
    void on_frame(float) override {
        const Input& in = *services().input;
        seen.push_back(std::string("tick") + (in.jump ? " jump" : "") + (in.key_went_down("w") ? " w-down" : ""));
    }
    static void describe(Describer<Recorder>& d) {
        d.field("cover", &Recorder::cover);
        d.op("Pressed", &Recorder::Pressed);
    }
};

// Two buttons side by side on a 1280 x 720 screen: "Left" (press 1, also the
// key "x") and "Right" (press 2), and a picture "Cover" over "Left", hidden
// until "Right" is pressed.
struct Fixture {
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    Recorder* recorder = nullptr;

    Fixture() {
        register_engine_components(registry);
        registry.add<Recorder>("Recorder");
        engine = std::make_unique<Engine>(registry, EngineOptions{});
        const fs::path file = fs::temp_directory_path() /
                              ("rr-input-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                               ".json");
        std::ofstream(file) << R"({"objects": [
            {"name": "Hub", "components": [{"type": "Recorder", "cover": "Ui/Cover"}]},
            {"name": "Ui", "components": [{"type": "Canvas"}], "children": [
                {"name": "Left", "components": [{"type": "Widget", "offset": [-200, 0, 0]}, {"type": "Button", "key": "x",
                    "click_targets": ["Hub"], "click_handlers": ["Recorder.Pressed"], "click_args": [1]}]},
                {"name": "Right", "components": [{"type": "Widget", "offset": [200, 0, 0]}, {"type": "Button",
                    "click_targets": ["Hub"], "click_handlers": ["Recorder.Pressed"], "click_args": [2]}]},
                {"name": "Cover", "active": false, "components": [{"type": "Widget", "offset": [-200, 0, 0]},
                    {"type": "Image"}]}]}
        ]})";
        engine->load_scene_file(file.string());
        fs::remove(file);
        recorder = engine->scene().find<Recorder>();
    }

    // The middle of a widget on the engine's screen.
    InputEvent at(const char* path, InputEvent::Kind kind, std::uint64_t ticket = 0) const {
        for (const WidgetBox& b : layout_widgets(engine->scene(), engine->screen())) {
            if (b.object->path() != path) continue;
            InputEvent e;
            e.kind = kind;
            e.pointer = 3;
            e.touch = true;
            e.x = b.rect.x + b.rect.w * 0.5f;
            e.y = b.rect.y + b.rect.h * 0.5f;
            e.ticket = ticket;
            return e;
        }
        ADD_FAILURE() << path << " is not laid out";
        return {};
    }
    void tap(const char* path, std::uint64_t ticket = 0) {
        engine->input().queue(at(path, InputEvent::Kind::PointerDown, ticket));
        engine->input().queue(at(path, InputEvent::Kind::PointerUp, ticket));
    }
    void key(InputEvent::Kind kind, const char* name) {
        InputEvent e;
        e.kind = kind;
        e.name = name;
        engine->input().queue(e);
    }
    std::vector<std::string> frame() {
        recorder->seen.clear();
        engine->frame();
        return recorder->seen;
    }
    void show_interstitial() {
        LocalAdSdk& ads = *engine->local_ads();
        ads.initialize("app");
        ads.register_interstitial_units({"inter"});
        ads.request_interstitial("inter", "", "");
        ads.update(ads.settings().full_screen_load_s + 0.1f);
        ads.show_interstitial("inter");
    }
};

using Lines = std::vector<std::string>;

TEST(InputPhase, EventsArePressedInTheOrderTheyCameBeforeTheFramesTicks) {
    Fixture f;
    f.tap("Ui/Left");
    f.key(InputEvent::Kind::KeyPress, "x");  // keys press their buttons after the step's pointers
    f.tap("Ui/Left");
    f.engine->input().queue(InputEvent::of(InputEvent::Kind::Jump));
    EXPECT_EQ(f.frame(), (Lines{"press 1", "press 1", "press 1", "tick jump"}));
    EXPECT_EQ(f.frame(), (Lines{"tick"})) << "the events of a frame are handled once";
    EXPECT_TRUE(f.engine->input().touch_screen) << "a finger marks the run as played by touch";
}

TEST(InputPhase, OneLayoutServesTheWholeStepAndAPictureOverAButtonTakesItsTapAndKey) {
    Fixture f;
    // Pressing "Right" shows the cover over "Left", but the step's later tap
    // still hits the layout the step began with.
    f.tap("Ui/Right");
    f.tap("Ui/Left");
    EXPECT_EQ(f.frame(), (Lines{"press 2", "press 1", "tick"}));
    // From the next step on the cover takes the tap, and the key too.
    f.tap("Ui/Left");
    f.key(InputEvent::Kind::KeyPress, "x");
    EXPECT_EQ(f.frame(), (Lines{"tick"}));
}

TEST(InputPhase, TheAdsOverTheGameTakeTapsFirstAndAHeldFrameLetsNoKeyPressAButton) {
    Fixture f;
    f.show_interstitial();
    const std::uint64_t ticket = f.engine->input_phase().new_ticket();
    f.tap("Ui/Right", ticket);
    EXPECT_EQ(f.frame(), (Lines{"tick"}));
    const auto outcome = f.engine->input_phase().take_outcome(ticket);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->pressed, "");
    EXPECT_EQ(outcome->landed, "the full-screen ad");
    EXPECT_FALSE(f.engine->input_phase().take_outcome(ticket)) << "an outcome is taken once";

    // Held under the ad, a key reaches no button and the scene does not tick;
    // the back key closes the ad.
    f.key(InputEvent::Kind::KeyPress, "x");
    f.key(InputEvent::Kind::KeyPress, "escape");
    f.recorder->seen.clear();
    f.engine->hold_frame(1.0f / 60);
    EXPECT_TRUE(f.recorder->seen.empty());
    EXPECT_EQ(f.engine->local_ads()->overlay().kind, FullScreenKind::None);

    const std::uint64_t second = f.engine->input_phase().new_ticket();
    f.tap("Ui/Right", second);
    EXPECT_EQ(f.frame(), (Lines{"press 2", "tick"}));
    EXPECT_EQ(f.engine->input_phase().take_outcome(second)->pressed, "Ui/Right");
}

TEST(InputPhase, KeysGoDownForAFrameAreHeldUntilReleasedAndMoveTheRunnerWhileAScriptedMoveHolds) {
    Fixture f;
    Input& in = f.engine->input();
    struct Step {
        const char* what;
        std::vector<std::pair<InputEvent::Kind, const char*>> keys;
        Lines ticks;
        float move_y;
    };
    using K = InputEvent::Kind;
    const Step steps[] = {
        {"w goes down", {{K::KeyDown, "w"}}, {"tick w-down"}, 1.0f},
        {"w is held: no new went-down", {}, {"tick"}, 1.0f},
        {"a repeat while held is no new went-down", {{K::KeyDown, "w"}}, {"tick"}, 1.0f},
        {"w is released: the move stops", {{K::KeyUp, "w"}}, {"tick"}, 0.0f},
        {"space jumps", {{K::KeyDown, "space"}, {K::KeyUp, "space"}}, {"tick jump"}, 0.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (const auto& [kind, name] : s.keys) f.key(kind, name);
        EXPECT_EQ(f.frame(), s.ticks);
        EXPECT_FLOAT_EQ(in.move_y, s.move_y);
    }
    // No device moves: a move the drive holds is left as it is.
    in.move_x = 0.5f;
    f.frame();
    EXPECT_FLOAT_EQ(in.move_x, 0.5f);
    // The focus lost lets every key go.
    f.key(K::KeyDown, "d");
    f.frame();
    EXPECT_FLOAT_EQ(in.move_x, 1.0f);
    in.queue(InputEvent::of(K::PointersLost));
    f.frame();
    EXPECT_TRUE(in.held.empty());
    EXPECT_FLOAT_EQ(in.move_x, 0.0f);
}

}  // namespace
