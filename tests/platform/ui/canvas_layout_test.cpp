#include "platform/ui/canvas_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/scene.h"
#include "platform/ui/widgets.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

// What a tap at (x, y) does: the hit test finds the button, which is pressed
// (the input step does the same for a pointer's lift over the button it went
// down on). Returns the pressed button, or null.
Button* tap_press(Scene& scene, float screen_w, float screen_h, float x, float y) {
    Button* b = button_at(scene, screen_w, screen_h, x, y);
    return b && b->press() ? b : nullptr;
}


// Counts its presses; bound to buttons by name.
class PressCounter : public Component {
public:
    int presses = 0;
    // Starts at -1, a value no test passes, so 7 or 3 here proves that HitWith ran and from which
    // button.
    int last_arg = -1;
    void Hit() { ++presses; }
    void HitWith(int a) {
        ++presses;
        last_arg = a;
    }
    // Button handlers are given as text, so the names registered here must match the part after
    // the dot in "PressCounter.Hit" and "PressCounter.HitWith".
    static void describe(Describer<PressCounter>& d) {
        d.op("Hit", &PressCounter::Hit);
        d.op("HitWith", &PressCounter::HitWith);
    }
};

void expect_rect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.w, w);
    EXPECT_FLOAT_EQ(r.h, h);
}

class CanvasLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { w.add_class<PressCounter>("PressCounter"); }

    // Only adds the object; the test calls build once the children are in place. With the default
    // reference of 1000 by 500, a 1000 by 500 screen has scale 1, so positions in the tap tests
    // are the same in reference and screen pixels.
    SceneObject& canvas(const std::string& name, float ref_w = 1000, float ref_h = 500, int order = 0) {
        SceneObject& o = w.object(name);
        auto& c = w.add<Canvas>(o);
        c.reference_width = ref_w;
        c.reference_height = ref_h;
        c.order = order;
        return o;
    }
    // A fixed-size widget centred at (cx, cy) in reference pixels from the canvas's top-left.
    SceneObject& box(const std::string& name, SceneObject& parent, float cx, float cy, float sw, float sh) {
        SceneObject& o = w.object(name, &parent);
        auto& wd = w.add<Widget>(o);
        // Both anchors sit at the parent's top-left corner and the pivot is the middle, so the box
        // starts at (cx - sw/2, cy - sh/2) within its parent. A box at 500, 250 sized 200 by 200
        // on the canvas covers x 400 to 600 and y 150 to 350.
        wd.anchor_min = wd.anchor_max = {0, 0, 0};
        wd.pivot = {0.5f, 0.5f, 0};
        wd.offset = {cx, cy, 0};
        wd.size = {sw, sh, 0};
        return o;
    }
    // A button on `o` that calls PressCounter.Hit on `target`.
    Button& button(SceneObject& o, SceneObject& target) {
        auto& b = w.add<Button>(o);
        // The three lists run in parallel, one entry per call. A test that wants another handler
        // replaces the handler and argument entries and keeps the target.
        b.click_targets = {ObjectRef(target)};
        b.click_handlers = {"PressCounter.Hit"};
        b.click_args = {0};
        return b;
    }
    std::vector<std::string> names(const std::vector<WidgetBox>& boxes) {
        std::vector<std::string> out;
        for (auto& b : boxes) out.push_back(b.object->name());
        return out;
    }

    TestWorld w;
};

TEST(CanvasLayout, AnchorsStretchAndPivot) {
    const Rect parent{100, 50, 400, 200};
    struct Case {
        const char* what;
        Vec3 amin, amax, pivot, offset, size;
        float scale;
        Rect expect;
    };
    // Equal anchors on an axis mean a fixed length: the centred case has its anchor at 100 + 0.5 *
    // 400 = 300 and starts half its width earlier, at 250. Different anchors mean stretching,
    // where offset and size become the insets from the near and far edges: 400 - 10 - 30 leaves a
    // width of 360. The scale multiplies offset and size but not the parent's rectangle, so an
    // offset of 10 at scale 2 gives 100 + 20 = 120.
    const Case cases[] = {
        {"centred fixed size", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}, {100, 40, 0}, 1,
         {250, 130, 100, 40}},
        {"top-left pivot at top-left anchor", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {10, 20, 0}, {50, 30, 0}, 1,
         {110, 70, 50, 30}},
        {"bottom-right pivot at bottom-right anchor", {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {-5, -5, 0}, {50, 30, 0}, 1,
         {445, 215, 50, 30}},
        {"scale doubles size and offset", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {10, 20, 0}, {50, 30, 0}, 2,
         {120, 90, 100, 60}},
        {"full stretch with insets", {0, 0, 0}, {1, 1, 0}, {0.5f, 0.5f, 0}, {10, 20, 0}, {30, 40, 0}, 1,
         {110, 70, 360, 140}},
        {"stretch across only, fixed height", {0, 1, 0}, {1, 1, 0}, {0.5f, 1, 0}, {0, 0, 0}, {0, 60, 0}, 1,
         {100, 190, 400, 60}},
        {"insets larger than the parent give zero length", {0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {300, 150, 0},
         {300, 150, 0}, 1, {400, 200, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Widget wd;
        wd.anchor_min = c.amin;
        wd.anchor_max = c.amax;
        wd.pivot = c.pivot;
        wd.offset = c.offset;
        wd.size = c.size;
        expect_rect(widget_rect(wd, parent, c.scale), c.expect.x, c.expect.y, c.expect.w, c.expect.h);
    }
}

TEST(CanvasLayout, ScaleKeepsTheShortSideAndTheCanvasCoversTheSafeArea) {
    Canvas c;
    c.reference_width = 1920;
    c.reference_height = 1080;
    struct Case {
        const char* what;
        Screen screen;
        float scale;
        Rect expect;
    };
    // The four insets are left, top, right and bottom. With the notch and home bar the height is
    // 844 - 47 - 34 = 763; 763/1920 is still above 390/1080, so the scale does not change. When
    // the insets exceed the width, the width stops at zero and the scale is 1, not zero or
    // negative.
    const Case cases[] = {
        {"landscape, same aspect", {1920, 1080, {}}, 1, {0, 0, 1920, 1080}},
        {"landscape, wider: the canvas widens", {2400, 1080, {}}, 1, {0, 0, 2400, 1080}},
        {"landscape, half size", {960, 540, {}}, 0.5f, {0, 0, 960, 540}},
        {"squarer landscape: the long side still fits", {1024, 768, {}}, 1024.0f / 1920, {0, 0, 1024, 768}},
        {"portrait phone: the short side keeps its share", {1080, 1920, {}}, 1, {0, 0, 1080, 1920}},
        {"tall portrait phone", {390, 844, {}}, 390.0f / 1080, {0, 0, 390, 844}},
        {"a notch and a home bar are left out", {390, 844, {0, 47, 0, 34}}, 390.0f / 1080, {0, 47, 390, 763}},
        {"rounded corners at the sides in landscape", {2400, 1080, {80, 0, 80, 0}}, 1, {80, 0, 2240, 1080}},
        {"insets past the screen leave nothing", {100, 100, {80, 0, 80, 0}}, 1, {80, 0, 0, 100}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_FLOAT_EQ(canvas_scale(c, k.screen), k.scale);
        const Rect r = canvas_rect(c, k.screen);
        expect_rect(r, k.expect.x, k.expect.y, k.expect.w, k.expect.h);
    }
}

TEST_F(CanvasLayoutTest, WidgetsFollowTheCanvasInPortraitAndLandscape) {
    SceneObject& root = canvas("ui", 1000, 500);
    // Sets no portrait values, so it must keep this same placement when the screen is turned.
    SceneObject& corner = box("corner", root, 50, 25, 100, 50);  // the reference's top-left corner
    // Bottom-right in landscape; bottom-left, bigger, in portrait.
    SceneObject& turned = w.object("turned", &root);
    auto& tw = w.add<Widget>(turned);
    tw.anchor_min = tw.anchor_max = {1, 1, 0};
    tw.pivot = {1, 1, 0};
    tw.size = {100, 50, 0};
    tw.portrait_anchor_min = tw.portrait_anchor_max = {0, 1, 0};
    tw.portrait_pivot = {0, 1, 0};
    tw.portrait_size = {200, 100, 0};
    w.build(root);
    // Twice the reference in both directions gives scale 2. The second widget, 100 by 50, becomes
    // 200 by 100 and ends at the bottom-right corner, hence 1800, 900.
    const auto land = layout_widgets(*w.scene, 2000, 1000);
    ASSERT_EQ(land.size(), 2u);
    expect_rect(land[0].rect, 0, 0, 200, 100);
    EXPECT_FLOAT_EQ(land[0].scale, 2);
    expect_rect(land[1].rect, 1800, 900, 200, 100);
    const auto port = layout_widgets(*w.scene, 500, 1000);  // scale 1: the short side is the reference's
    ASSERT_EQ(port.size(), 2u);
    expect_rect(port[0].rect, 0, 0, 100, 50);
    EXPECT_EQ(port[0].object, &corner);
    expect_rect(port[1].rect, 0, 900, 200, 100);
    // A notch at the top moves the corner down with the safe area, which is
    // now too short for the reference's long side: everything shrinks to fit.
    const auto notched = layout_widgets(*w.scene, Screen{500, 1000, {0, 60, 0, 0}});
    // The safe area is 940 high against a long side of 1000, so the scale drops to 0.94 and 100 by
    // 50 becomes 94 by 47.
    expect_rect(notched[0].rect, 0, 60, 94, 47);
}

TEST_F(CanvasLayoutTest, DrawingOrderCanvasesByOrderThenParentsBeforeChildren) {
    // Created first but with the higher order, so its widgets must come after those of "bottom".
    // The canvas "same_order_later" has order 5 as well and follows this one because it was added
    // later.
    SceneObject& top = canvas("top", 1000, 500, 5);
    box("top_a", top, 500, 250, 10, 10);
    SceneObject& bottom = canvas("bottom", 1000, 500, 1);
    SceneObject& panel = box("panel", bottom, 500, 250, 400, 400);
    SceneObject& group = w.object("group", &panel);  // no Widget: passes its parent's rectangle on
    box("inner", group, 10, 10, 5, 5);
    box("sibling", bottom, 100, 100, 10, 10);
    SceneObject& hidden = box("hidden", bottom, 100, 100, 10, 10);
    box("hidden_child", hidden, 1, 1, 1, 1);
    hidden.set_active(false);
    SceneObject& same = canvas("same_order_later", 1000, 500, 5);
    box("late", same, 0, 0, 1, 1);
    for (SceneObject* r : {&top, &bottom, &same}) w.build(*r);

    const auto boxes = layout_widgets(*w.scene, 1000, 500);
    // The group gets no box of its own, and the hidden object takes its child out with it. The
    // panel starts at 300, 50, which is the origin that "inner" is measured from.
    EXPECT_EQ(names(boxes), (std::vector<std::string>{"panel", "inner", "sibling", "top_a", "late"}));
    // "inner" is placed inside "panel" (through the grouping object).
    expect_rect(boxes[1].rect, 300 + 10 - 2.5f, 50 + 10 - 2.5f, 5, 5);
}

TEST_F(CanvasLayoutTest, HitTestGoesToTheTopmostButtonOrBlocker) {
    SceneObject& target = w.object("target");
    auto& counter = w.add<PressCounter>(target);
    SceneObject& root = canvas("ui");
    SceneObject& under = box("under", root, 500, 250, 200, 200);
    button(under, target);
    SceneObject& over = box("over", root, 550, 250, 200, 200);  // overlaps the right part of "under"
    Button& over_b = button(over, target);
    over_b.click_handlers = {"PressCounter.HitWith"};
    over_b.click_args = {7};
    SceneObject& label = box("label", root, 430, 250, 20, 20);  // text on top: does not block
    w.add<Text>(label);
    SceneObject& faded = box("faded", root, 420, 200, 30, 30);  // image with alpha 0: does not block
    w.add<Image>(faded);
    faded.get<Widget>()->alpha = 0;
    w.build(target);
    w.build(root);

    EXPECT_EQ(tap_press(*w.scene, 1000, 500, 420, 250), under.get<Button>());  // only "under" there
    EXPECT_EQ(counter.presses, 1);
    EXPECT_EQ(tap_press(*w.scene, 1000, 500, 500, 250), &over_b);  // both: the later one wins
    EXPECT_EQ(counter.last_arg, 7);
    EXPECT_EQ(tap_press(*w.scene, 1000, 500, 430, 250), under.get<Button>());  // through the text
    EXPECT_EQ(tap_press(*w.scene, 1000, 500, 420, 200), under.get<Button>());  // through the faded image
    EXPECT_EQ(tap_press(*w.scene, 1000, 500, 10, 10), nullptr);  // nothing there
    EXPECT_EQ(counter.presses, 4);

    // An opaque image drawn on top swallows the tap.
    SceneObject& cover = box("cover", root, 500, 250, 1000, 500);
    w.add<Image>(cover);
    w.build(cover);
    EXPECT_EQ(tap_press(*w.scene, 1000, 500, 420, 250), nullptr);
    EXPECT_EQ(counter.presses, 4);
}

// A picture on a button (its icon, a lock, a hint's drawing) is part of the
// button: a tap on it is the button's, pressed if it is interactable.
TEST_F(CanvasLayoutTest, APictureOnAButtonPassesTheTapToTheButton) {
    SceneObject& target = w.object("target");
    auto& counter = w.add<PressCounter>(target);
    SceneObject& root = canvas("ui");
    SceneObject& card = box("card", root, 500, 250, 200, 200);
    Button& card_b = button(card, target);
    SceneObject& lock = box("lock", card, 100, 100, 80, 80);  // in the card's middle
    w.add<Image>(lock);
    SceneObject& beside = box("beside", root, 800, 250, 100, 100);  // a picture not on the button
    w.add<Image>(beside);
    w.build(target);
    w.build(root);

    EXPECT_EQ(button_at(*w.scene, 1000, 500, 500, 250), &card_b);
    EXPECT_EQ(tap_press(*w.scene, 1000, 500, 500, 250), &card_b);
    EXPECT_EQ(counter.presses, 1);
    card_b.interactable = false;  // a locked card: the tap is taken, nothing pressed
    EXPECT_EQ(tap_press(*w.scene, 1000, 500, 500, 250), nullptr);
    EXPECT_EQ(hit_box(layout_widgets(*w.scene, 1000, 500), 500, 250)->object, &card);
    EXPECT_EQ(hit_box(layout_widgets(*w.scene, 1000, 500), 800, 250)->object, &beside);
    EXPECT_EQ(counter.presses, 1);
}

TEST_F(CanvasLayoutTest, NonInteractableAndHiddenButtonsDoNotReact) {
    SceneObject& target = w.object("target");
    auto& counter = w.add<PressCounter>(target);
    SceneObject& root = canvas("ui");
    SceneObject& under = box("under", root, 500, 250, 400, 400);
    button(under, target);
    SceneObject& panel = box("panel", root, 500, 250, 100, 100);
    SceneObject& over = box("over", panel, 50, 50, 100, 100);
    Button& over_b = button(over, target);
    w.build(target);
    w.build(root);

    struct Case {
        const char* what;
        bool interactable;
        bool panel_active;
        Button* expect;
        int presses_after;
    };
    const Case cases[] = {
        {"interactable and live: pressed", true, true, &over_b, 1},
        {"not interactable: takes the tap, nothing pressed", false, true, nullptr, 1},
        {"parent hidden: the button below gets it", true, false, under.get<Button>(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        over_b.interactable = c.interactable;
        panel.set_active(c.panel_active);
        EXPECT_EQ(tap_press(*w.scene, 1000, 500, 500, 250), c.expect);
        EXPECT_EQ(counter.presses, c.presses_after);
    }
}

TEST_F(CanvasLayoutTest, KeyBoundButtonsPressTheTopmostLiveInteractableOne) {
    SceneObject& target = w.object("target");
    auto& counter = w.add<PressCounter>(target);
    SceneObject& root = canvas("ui");
    // The two buttons bound to the key do not overlap on screen, so drawing order alone decides
    // between them: the one in the panel is added later and is the topmost.
    SceneObject& menu_back = box("menu_back", root, 10, 10, 10, 10);
    button(menu_back, target).key = "escape";
    SceneObject& panel = box("panel", root, 500, 250, 100, 100);
    SceneObject& panel_back = box("panel_back", panel, 10, 10, 10, 10);
    Button& pb = button(panel_back, target);
    pb.key = "escape";
    pb.click_handlers = {"PressCounter.HitWith"};
    pb.click_args = {3};
    w.build(target);
    w.build(root);

    Input in;
    EXPECT_TRUE(press_key_buttons(*w.scene, in).empty());  // no key: nothing
    in.went_down.insert("x");
    EXPECT_TRUE(press_key_buttons(*w.scene, in).empty());  // a key nobody is bound to
    EXPECT_TRUE(in.key_went_down("x")) << "a key no button took stays for the components";
    // Assigning replaces the whole set, which also drops the "x" still waiting in it.
    in.went_down = {"escape"};
    EXPECT_EQ(press_key_buttons(*w.scene, in), (std::vector<Button*>{&pb}));  // the topmost only
    EXPECT_EQ(counter.last_arg, 3);
    EXPECT_FALSE(in.back_went_down()) << "the key that pressed a button is used up";
    pb.interactable = false;  // a disabled one is passed over
    // The key has to be put back before each press, because the press before it used it up.
    in.went_down = {"escape"};
    EXPECT_EQ(press_key_buttons(*w.scene, in), (std::vector<Button*>{menu_back.get<Button>()}));
    pb.interactable = true;
    panel.set_active(false);  // a hidden one too
    in.went_down = {"escape"};
    EXPECT_EQ(press_key_buttons(*w.scene, in), (std::vector<Button*>{menu_back.get<Button>()}));
    // One press of the panel's button and two of the menu's; the keys that matched no button added
    // none.
    EXPECT_EQ(counter.presses, 3);
}

// A button under a panel's backdrop does not hear its key: a key reaches only
// what a tap on the button would reach.
TEST_F(CanvasLayoutTest, KeyBoundButtonUnderABackdropIsNotPressed) {
    SceneObject& target = w.object("target");
    auto& counter = w.add<PressCounter>(target);
    SceneObject& root = canvas("ui");
    SceneObject& pause = box("pause", root, 900, 50, 80, 80);
    button(pause, target).key = "escape";
    // Spans the whole 1000 by 500 canvas and is added after the pause button, so it lies over that
    // button completely.
    SceneObject& result = box("result", root, 500, 250, 1000, 500);
    w.add<Image>(result);  // the result panel's backdrop
    w.build(target);
    w.build(root);

    Input in;
    in.went_down = {"escape"};
    EXPECT_TRUE(press_key_buttons(*w.scene, in).empty());
    EXPECT_EQ(counter.presses, 0);
    EXPECT_TRUE(in.back_went_down()) << "a key no button took stays for the components";
    result.set_active(false);
    // The key is not set again here: no button took it the first time, so the same Input still
    // holds it once the backdrop is gone.
    EXPECT_EQ(press_key_buttons(*w.scene, in), (std::vector<Button*>{pause.get<Button>()}));
    EXPECT_EQ(counter.presses, 1);
}

}  // namespace
