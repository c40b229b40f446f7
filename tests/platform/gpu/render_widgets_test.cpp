// The widget layer's text, laid into ImGui's lists without a GPU: wrapped and
// measured once and kept, it must still follow every change of the text and
// of the box it is wrapped to, and the kept texts stay few.
#include "platform/gpu/render_widgets.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "platform/ui/canvas_layout.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/widgets.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

// An ImGui context with its built-in font, as the widget pass makes one.
struct Lists {
    WidgetFonts fonts;
    Lists() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1000, 500);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        fonts.small = io.Fonts->AddFontDefault();
        fonts.small_px = fonts.small->FontSize;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~Lists() { ImGui::DestroyContext(); }

    // The glyphs' top-left corners, in drawing order, of one frame of `scene`.
    std::vector<ImVec2> glyphs(const Scene& scene) {
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        WidgetDrawStats stats;
        draw_widgets(list, layout_widgets(scene, 1000, 500), touch, fonts, stats);
        std::vector<ImVec2> out;
        for (int i = 0; i + 3 < list->VtxBuffer.Size; i += 4) out.push_back(list->VtxBuffer[i].pos);
        ImGui::EndFrame();
        return out;
    }
    TouchControls touch;
};

bool same(const std::vector<ImVec2>& a, const std::vector<ImVec2>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

TEST(WidgetText, KeptLayoutsFollowTheTextAndTheBox) {
    Lists lists;
    TestWorld w;
    SceneObject& root = w.object("ui");
    auto& canvas = w.add<Canvas>(root);
    canvas.reference_width = 1000;
    canvas.reference_height = 500;
    SceneObject& label = w.object("label", &root);
    auto& widget = w.add<Widget>(label);
    widget.anchor_min = widget.anchor_max = {0, 0, 0};
    widget.pivot = {0, 0, 0};
    widget.offset = {10, 10, 0};
    widget.size = {400, 200, 0};
    auto& text = w.add<Text>(label);
    text.font_size = 13;
    text.align = 0;
    w.build(root);

    const struct Step {
        const char* name;
        std::string text;
        float width;
        bool as_before;  // the glyphs where the step before put them
    } steps[] = {
        {"first", "one two three four", 400, false},
        {"the same again: kept", "one two three four", 400, true},
        {"a letter changed", "one two three fout", 400, false},
        {"narrower: wrapped again", "one two three fout", 60, false},
        {"the same narrow box again", "one two three fout", 60, true},
        {"wider again: one line", "one two three fout", 400, false},
    };
    std::vector<ImVec2> before;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        text.text = s.text;
        widget.size.x = s.width;
        const std::vector<ImVec2> now = lists.glyphs(*w.scene);
        ASSERT_FALSE(now.empty());
        EXPECT_EQ(same(now, before), s.as_before);
        before = now;
    }
    // Wrapped to 60 px the text takes more than one line; at 400 px, one.
    text.text = "one two three four";
    widget.size.x = 60;
    const auto narrow = lists.glyphs(*w.scene);
    widget.size.x = 400;
    const auto wide = lists.glyphs(*w.scene);
    EXPECT_GT(narrow.back().y, narrow.front().y);
    EXPECT_EQ(wide.back().y, wide.front().y);

    // A clock's text changes every frame: what is kept stays bounded.
    for (int i = 0; i < 1000; ++i) {
        text.text = "0:" + std::to_string(i);
        lists.glyphs(*w.scene);
    }
    EXPECT_LE(lists.fonts.laid_out.size(), WidgetFonts::kKeptTexts);
}

}  // namespace
