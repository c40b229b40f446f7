#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/Loading.h"
#include "frontend/SplashManager.h"
#include "platform/ui/widgets.h"
#include "support/game_world.h"
#include "support/shipped_game.h"

using namespace platform;
using frontend::Loading;
using frontend::SplashManager;
using testing_support::GameWorld;

namespace {

TEST(Splash, LoadsGamePlayAtOnceWithoutDelay) {
    GameWorld w;
    SceneObject& o = w.object("splash");
    w.add<SplashManager>(o).Time_loadIS = 0;
    w.build(o);
    EXPECT_EQ(w.host.requested_scene, "");
    w.step();  // the first frame starts the routine; no wait at all
    EXPECT_EQ(w.host.requested_scene, "GamePlay");
}

TEST(Splash, LoadsGamePlayAfterTheDelayInScaledTime) {
    GameWorld w;
    SceneObject& o = w.object("splash");
    w.add<SplashManager>(o).Time_loadIS = 2;
    w.build(o);
    w.step();
    w.scene->clock().time_scale = 0;  // a pause holds the wait
    w.step(300);
    w.scene->clock().time_scale = 1;
    w.step_seconds(1.9f);
    EXPECT_EQ(w.host.requested_scene, "");
    w.step_seconds(0.15f);
    EXPECT_EQ(w.host.requested_scene, "GamePlay");
}

// The loading overlay inside a parent panel, with a slider and n flip-book images.
struct Overlay {
    explicit Overlay(int n, float frame_dt = 1.0f / 60.0f) {
        w.frame_dt = frame_dt;
        SceneObject& canvas = w.object("canvas");
        SceneObject& panel = w.object("Loading_panel", &canvas);
        SceneObject& slider_obj = w.object("slider", &panel);
        slider = &w.add<Slider>(slider_obj);
        slider->value = 0.7f;
        loading = &w.add<Loading>(panel);
        loading->Slider_is = slider_obj;
        for (int i = 0; i < n; ++i) loading->Character_images.push_back(w.object("ch" + std::to_string(i), &panel));
        panel.set_active(false);
        this->panel = &panel;
        w.build(canvas);
        w.step();
    }
    std::vector<int> visible() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < loading->Character_images.size(); ++i)
            if (loading->Character_images[i]->active_self()) out.push_back(static_cast<int>(i));
        return out;
    }
    // Frame ticks of one showing until the panel hides itself.
    int frames_until_hidden(int limit = 1000) {
        panel->set_active(true);
        for (int f = 1; f <= limit; ++f) {
            w.step();
            if (!panel->active_self()) return f;
        }
        return -1;
    }

    GameWorld w;
    SceneObject* panel = nullptr;
    Slider* slider = nullptr;
    Loading* loading = nullptr;
};

TEST(Loading, HidesItselfAfterALittleOverFiveSecondsOfFrames) {
    const struct {
        float dt;
        int frame;
    } cases[] = {{1.0f / 60.0f, 301}, {1.0f / 30.0f, 152}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        Overlay o(3, c.dt);
        EXPECT_EQ(o.frames_until_hidden(), c.frame);
        EXPECT_FLOAT_EQ(o.loading->timeerIS, 0.0f);
        EXPECT_GT(o.slider->value, 1.0f);  // a little above full on the last counting tick
        // Each showing counts from 0 again.
        EXPECT_EQ(o.frames_until_hidden(), c.frame);
    }
}

TEST(Loading, ShowingLogsCallAndTheSliderStartsAtZeroOnlyOnce) {
    Overlay o(2);
    EXPECT_FLOAT_EQ(o.slider->value, 0.7f);  // built hidden: nothing yet
    o.w.log.take_new();
    o.panel->set_active(true);
    EXPECT_EQ(o.w.log.take_new(), (std::vector<std::string>{"call"}));
    o.w.step();  // first frame sets 0, then the tick sets delta / 5
    EXPECT_FLOAT_EQ(o.slider->value, (1.0f / 60.0f) / 5.0f);
    o.w.step(400);
    ASSERT_FALSE(o.panel->active_self());
    const float full = o.slider->value;
    o.panel->set_active(true);  // a later showing keeps the full slider until its first tick
    EXPECT_FLOAT_EQ(o.slider->value, full);
    o.w.step();
    EXPECT_FLOAT_EQ(o.slider->value, (1.0f / 60.0f) / 5.0f);
}

TEST(Loading, FlipBookFramesByImageCount) {
    const struct {
        int n;
        std::vector<std::vector<int>> changes;  // what is visible after each change, from the showing on
    } cases[] = {
        {4, {{}, {0}, {1}, {2}, {0}, {1}, {2}, {0}, {1}, {2}, {0}}},
        {2, {{}, {0}}},
        {1, {{}, {0}}},
        {0, {{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Overlay o(c.n);
        for (auto& image : o.loading->Character_images) image->set_active(true);  // the showing hides them
        o.panel->set_active(true);
        std::vector<std::vector<int>> seen{o.visible()};
        for (int f = 0; f < 40; ++f) {  // 0.66 s: just over 13 flip-book steps
            o.w.step();
            if (o.visible() != seen.back()) seen.push_back(o.visible());
        }
        seen.resize(std::min(seen.size(), c.changes.size()));
        EXPECT_EQ(seen, c.changes);
        if (c.n == 0) {
            EXPECT_GT(o.slider->value, 0.1f);  // only the slider moves
        }
    }
}

TEST(Loading, FlipBookStepsEveryFiftiethOfASecondAndStopsWhenHidden) {
    Overlay o(4);
    o.panel->set_active(true);
    o.w.step_seconds(0.04f);
    EXPECT_TRUE(o.visible().empty());
    o.w.step_seconds(0.03f);
    EXPECT_EQ(o.visible(), (std::vector<int>{0}));
    o.panel->set_active(false);
    const auto frozen = o.visible();
    o.w.step_seconds(1);
    EXPECT_EQ(o.visible(), frozen);  // no routine runs while hidden
    o.panel->set_active(true);       // a new showing starts from image 0
    EXPECT_TRUE(o.visible().empty());
    o.w.step_seconds(0.06f);
    EXPECT_EQ(o.visible(), (std::vector<int>{0}));
}

TEST(Loading, MissingSliderIsReportedOnce) {
    Overlay o(1);
    o.loading->Slider_is = nullptr;
    o.panel->set_active(true);
    o.w.step(20);
    int reports = 0;
    for (const auto& l : o.w.log.lines())
        if (l.find("Slider_is is empty") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);
}

}  // namespace

namespace {

// A tap that lands on the shipped loading overlay (on a course card it
// hides) is answered on the overlay: the cue says how long is left, the
// card beneath does not start, and the cue goes with the overlay.
TEST(Loading, ATapUnderTheOverlayIsAnsweredWithTheTimeLeft) {
    testing_support::Game g;
    g.start();
    ASSERT_TRUE(g.run_until_gameplay());
    g.step(30);
    ASSERT_TRUE(g.tap("UI/MainMenu/Play")["ok"]);
    ASSERT_TRUE(g.live("UI/Loading"));
    const struct {
        int frames_before;  // of the overlay's showing, at 60 a second
        const char* cue;
    } taps[] = {{60, "Still loading: ready in 4 s"}, {190, "Still loading: ready in 2 s"}};
    int shown = 0;
    for (const auto& t : taps) {
        ASSERT_GE(t.frames_before, shown);
        g.step(t.frames_before - shown);
        shown = t.frames_before;
        EXPECT_FALSE(g.live("UI/Loading/Cue"));
        const auto r = g.drive({{"cmd", "tap"}, {"ref", "path:UI/CourseSelection/Card_1"}});
        ASSERT_TRUE(r["ok"]) << r.dump();
        g.step(1);
        ++shown;
        ASSERT_TRUE(g.live("UI/Loading/Cue"));
        EXPECT_EQ(g.scene().find_path("UI/Loading/Cue")->get<Text>()->text, t.cue);
        EXPECT_FALSE(g.live("Characters/Runner_0")) << "the hidden card started its course";
        g.step(125);  // the cue stays two seconds
        shown += 125;
        EXPECT_FALSE(g.live("UI/Loading/Cue"));
    }
    g.step(320 - shown);
    EXPECT_FALSE(g.live("UI/Loading"));
    EXPECT_FALSE(g.live("UI/Loading/Cue"));
}

}  // namespace
