// The fly-over's Skip, as the shipped game lays it out: a button that says
// "Skip", at least 44 CSS px on its short side in the page of a phone (its
// layout units are CSS px) and 11% of the screen's short side in a window,
// upright and sideways.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/ui/canvas_layout.h"
#include "platform/ui/widgets.h"
#include "support/shipped_game.h"

namespace {

TEST(SkipButton, SaysSkipAndIsAFingersSizeInThePageAndTheWindow) {
    testing_support::Game g;
    g.start();
    ASSERT_TRUE(g.run_until_gameplay());
    g.step(30);
    ASSERT_TRUE(g.tap("UI/MainMenu/Play")["ok"]);
    g.step(330);
    ASSERT_TRUE(g.tap("UI/CourseSelection/Card_1")["ok"]);
    g.step(330);
    ASSERT_TRUE(g.live("UI/Skip"));
    const auto* label = g.scene().find_path("UI/Skip/Label");
    ASSERT_TRUE(label && label->live());
    EXPECT_EQ(label->get<platform::Text>()->text, "Skip");
    const struct {
        platform::Screen screen;
        float least;  // px on the short side
    } shapes[] = {{{390, 844, {}}, 44}, {{844, 390, {}}, 44}, {{720, 1280, {}}, 0.11f * 720}, {{1280, 720, {}}, 0.11f * 720}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(std::to_string(static_cast<int>(s.screen.w)) + "x" + std::to_string(static_cast<int>(s.screen.h)));
        const auto boxes = platform::layout_widgets(g.scene(), s.screen);
        const auto it = std::find_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.object->path() == "UI/Skip"; });
        ASSERT_NE(it, boxes.end());
        EXPECT_GE(std::min(it->rect.w, it->rect.h), s.least) << it->rect.w << " x " << it->rect.h;
        // A tap on its middle reaches it.
        const auto* hit = platform::hit_box(boxes, it->rect.x + it->rect.w / 2, it->rect.y + it->rect.h / 2);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object->path(), "UI/Skip");
    }
}

}  // namespace
