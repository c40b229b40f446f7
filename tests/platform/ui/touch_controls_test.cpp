/*
 * Checks how on-screen controls turn pointer events into game input, first the stick's arithmetic
 * by itself and then a whole canvas. Each canvas test builds a fresh world, feeds it pointers in
 * screen pixels and reads the outcome from a simulated frame, from the stick's held state or from
 * a press counter wired to a real button. A pointer keeps one id from down to up, which is how two
 * fingers are told apart.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/canvas_layout.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/widgets.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

// Counts presses of the button bound to it.
class PressCounter : public Component {
public:
    int presses = 0;
    void hit() { ++presses; }
    static void describe(Describer<PressCounter>& d) { d.op("hit", &PressCounter::hit); }
};

constexpr float kW = 1920, kH = 1080;  // the canvas's own size: one screen pixel per reference pixel

// A canvas with the stick (centre 360, 740; 300 px), the jump button
// (centre 1560, 740) and a button in the middle (200 x 100).
struct Controls {
    TestWorld w;
    TouchControls touch;
    PressCounter* counter = nullptr;
    Button* button = nullptr;
    SceneObject* stick = nullptr;

    Controls() {
        w.add_class<PressCounter>("PressCounter");
        auto& ui = w.object("UI");
        w.add<Canvas>(ui);
        counter = &w.add<PressCounter>(ui);
        stick = &widget(ui, "Stick", {-600, 200, 0}, {300, 300, 0}, "joystick");
        widget(ui, "Jump", {600, 200, 0}, {200, 200, 0}, "jump");
        auto& b = widget(ui, "Button", {0, 0, 0}, {200, 100, 0}, "");
        button = &w.add<Button>(b);
        // The three click lists run in parallel: entry 0 of each together describes one call, with
        // its target object, its component and op, and its argument. The target is UI because the
        // counter sits there, and the string has to match the names given to add_class and
        // describe.
        button->click_targets = {ui.ref()};
        button->click_handlers = {"PressCounter.hit"};
        button->click_args = {0};
        w.build(ui);
    }
    // Offsets count from the canvas centre with y downwards: {-600, 200} lands at 960 - 600 = 360
    // across and 540 + 200 = 740 down.
    SceneObject& widget(SceneObject& parent, const char* name, Vec3 offset, Vec3 size, const char* picture) {
        auto& o = w.object(name, &parent);
        auto& wd = w.add<Widget>(o);
        wd.offset = offset;
        wd.size = size;
        w.add<Image>(o).picture = picture;
        return o;
    }
    void down(std::int64_t id, float x, float y) { touch.pointer_down(*w.scene, id, x, y, kW, kH); }
    void up(std::int64_t id, float x, float y) { touch.pointer_up(*w.scene, id, x, y, kW, kH); }
    // Starts from a new Input each time, so a jump or move in the result was written by this call.
    Input frame() {
        Input in;
        touch.apply(*w.scene, in, kW, kH);
        return in;
    }
};

TEST(StickInput, OffsetFromTheMiddleOverHalfTheSideWithADeadZone) {
    const Rect r{100, 100, 200, 200};  // centre (200, 200), half side 100
    struct Case {
        float x, y, mx, my;
    };
    // Input rises from 0 at the dead zone's edge to 1 at the rim, so 50 of 100 pixels gives less
    // than 0.5.
    const float half_way = (0.5f - kStickDeadZone) / (1 - kStickDeadZone);
    for (const Case& c : {Case{200, 200, 0, 0}, Case{205, 195, 0, 0},  // inside the dead zone
                          Case{200, 100, 0, 1}, Case{200, 300, 0, -1},  // up is forward
                          Case{250, 200, half_way, 0}, Case{500, 200, 1, 0},  // beyond the rim: clamped
                          Case{200 + 300 * std::sqrt(0.5f), 200 - 300 * std::sqrt(0.5f), std::sqrt(0.5f), std::sqrt(0.5f)}}) {
        // 9 is outside the stick's range, so the dead zone cases show that zeros are really
        // written. The diagonal case, 300 pixels out, must come back with length 1, not with 1 on
        // both axes.
        float mx = 9, my = 9;
        stick_input(r, c.x, c.y, mx, my);
        EXPECT_NEAR(mx, c.mx, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(my, c.my, 1e-4) << c.x << "," << c.y;
    }
}

TEST(TouchControls, TheStickHoldsItsFingerWhileAnotherFingerJumps) {
    Controls c;
    c.down(1, 360, 740);
    c.touch.pointer_move(1, 360, 500);  // pushed up past the rim
    c.down(2, 1560, 740);               // a second finger on jump
    Input in = c.frame();
    EXPECT_NEAR(in.move_y, 1.0f, 1e-4);
    EXPECT_NEAR(in.move_x, 0.0f, 1e-4);
    EXPECT_TRUE(in.jump);
    in = c.frame();
    EXPECT_FALSE(in.jump) << "a jump press lasts one frame";
    EXPECT_NEAR(in.move_y, 1.0f, 1e-4) << "the stick stays held";
    c.touch.pointer_move(2, 360, 900);  // the jump finger moving does not steer
    EXPECT_NEAR(c.frame().move_y, 1.0f, 1e-4);
    c.up(1, 360, 500);
    EXPECT_FALSE(c.touch.stick_held());
    EXPECT_EQ(c.frame().move_y, 0.0f);
}

TEST(TouchControls, HidingTheStickLetsGoOfIt) {
    Controls c;
    c.down(1, 360, 740);
    c.touch.pointer_move(1, 500, 740);
    // 140 pixels out of a half side of 150 is close to full deflection.
    EXPECT_GT(c.frame().move_x, 0.5f);
    c.stick->set_active(false);
    EXPECT_EQ(c.frame().move_x, 0.0f);
    EXPECT_FALSE(c.touch.stick_held());
}

TEST(TouchControls, AButtonIsPressedWhenReleasedOverItOnly) {
    struct Case {
        const char* what;
        float up_x, up_y;
        bool interactable;
        int presses;
    };
    // The button covers x 860 to 1060 and y 490 to 590, so (980, 545) is still on it and (1300,
    // 545) is not.
    for (const Case& k : {Case{"released over it", 980, 545, true, 1}, Case{"dragged off", 1300, 545, true, 0},
                          Case{"not interactable", 960, 540, false, 0}}) {
        Controls c;
        c.button->interactable = k.interactable;
        c.down(7, 960, 540);
        c.up(7, k.up_x, k.up_y);
        EXPECT_EQ(c.counter->presses, k.presses) << k.what;
    }
}

TEST(TouchControls, AWidgetDrawnOverTheStickTakesThePointer) {
    Controls c;
    // A panel with a picture drawn after (over) the stick blocks it.
    auto& panel = c.widget(*c.w.scene->find_path("UI"), "Panel", {-600, 200, 0}, {400, 400, 0}, "");
    // The constructor's build ran before this panel existed, so it needs its own.
    c.w.build(panel);
    c.down(1, 360, 740);
    EXPECT_FALSE(c.touch.stick_held());
}

}  // namespace
