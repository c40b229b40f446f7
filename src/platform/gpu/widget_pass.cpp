/*
 * Runs one ImGui frame per draw() to lay out the widgets and ads, then hands the result to
 * WidgetGl. init() creates the ImGui context and the GL objects and must succeed before draw().
 * Each draw() first makes sure the fonts suit the target's size, because the atlas may not change
 * between NewFrame() and Render(). The fonts, the context and the GL side live together in Impl.
 */
#include "platform/gpu/widget_pass.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/gpu/render_widgets.h"
#include "platform/services/debug_log.h"
#include "widget_gl.h"

namespace platform {

// The destructor's body drops the ImGui context first; `gl` is destroyed after it and still needs
// a current GL context.
struct WidgetPass::Impl {
    std::string font_path;
    DebugLog* log = nullptr;
    bool context = false;
    WidgetGl gl;
    WidgetFonts fonts;
    float font_px_built = 0;
    bool font_reported = false;

    ~Impl() {
        if (context) ImGui::DestroyContext();
    }

    // Rasterises the font at sizes that suit the screen; again when the screen's size changes a lot.
    void ensure_fonts(int w, int h) {
        // Scales with the shorter side: 1280 x 720 gives 44 * 720 / 1080 = 29.3, rounded to 29.
        const float want = std::clamp(std::round(44.0f * static_cast<float>(std::min(w, h)) / 1080.0f), 14.0f, 72.0f);
        // Rebuilding the atlas is costly, so small changes keep the old one. Built at 29, a wanted
        // 33 is 14% off and stays; 44 is 52% off and rebuilds.
        if (font_px_built > 0 && std::fabs(want - font_px_built) / font_px_built < 0.25f) return;
        ImGuiIO& io = ImGui::GetIO();
        // Frees every ImFont, so the pointers in `fonts` dangle until they are set again below.
        io.Fonts->Clear();
        fonts.laid_out.clear();  // measured in the fonts just dropped
        ImFont* small = nullptr;
        ImFont* large = nullptr;
        add_file_fonts(want, small, large);
        if (!small) add_built_in_fonts(want, small, large);
        unsigned char* pixels = nullptr;
        int tw = 0, th = 0;
        // Builds the atlas on demand; the pixels belong to it and last only until ClearTexData().
        io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
        io.Fonts->SetTexID(gl.set_font(pixels, tw, th));
        io.Fonts->ClearTexData();  // the texture holds it now
        fonts.small = small;
        fonts.small_px = small->FontSize;
        fonts.large = large;
        fonts.large_px = large ? large->FontSize : 0;
        font_px_built = want;
    }

    void add_file_fonts(float px, ImFont*& small, ImFont*& large) const {
        // Tries the file first because ImGui asserts on a font file it cannot open. Returning with
        // `small` null is what sends ensure_fonts() to the built-in font.
        FILE* f = std::fopen(font_path.c_str(), "rb");
        if (!f) return;
        std::fclose(f);
        ImFontConfig cfg;
        cfg.OversampleH = 2;
        cfg.OversampleV = 1;
        ImGuiIO& io = ImGui::GetIO();
        small = io.Fonts->AddFontFromFileTTF(font_path.c_str(), px, &cfg);
        large = io.Fonts->AddFontFromFileTTF(font_path.c_str(), px * 2.5f, &cfg);
    }

    void add_built_in_fonts(float px, ImFont*& small, ImFont*& large) {
        // Runs again at each rebuild, but the flag keeps the message to one.
        if (!font_reported && log) log->write("window: font '" + font_path + "' cannot be read; using the built-in font");
        font_reported = true;
        // ImGui's own font is an outline font too: scaled, it stays legible.
        ImGuiIO& io = ImGui::GetIO();
        ImFontConfig d;
        d.SizePixels = px;
        small = io.Fonts->AddFontDefault(&d);
        ImFontConfig d2;
        d2.SizePixels = px * 2.5f;
        large = io.Fonts->AddFontDefault(&d2);
    }
};

WidgetPass::WidgetPass() : impl_(std::make_unique<Impl>()) {}
WidgetPass::~WidgetPass() = default;

bool WidgetPass::init(const std::string& font_path, DebugLog* log, std::string* error) {
    Impl& m = *impl_;
    m.font_path = font_path;
    m.log = log;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Set before the GL start can fail, so ~Impl destroys the context in that case too.
    m.context = true;
    ImGuiIO& io = ImGui::GetIO();
    // A null name stops ImGui from saving its settings to a file.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    io.BackendRendererName = "ragdoll-rush widgets";
    // Lets a list with 16-bit indices grow past 65536 vertices by giving commands a vertex offset,
    // which WidgetGl::draw() applies.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    std::string why;
    if (!m.gl.init(&why)) {
        if (error) *error = "cannot start the widget drawing: " + why;
        return false;
    }
    return true;
}

void WidgetPass::draw(std::uint32_t target, int w, int h, const std::vector<WidgetBox>& boxes,
                      const TouchControls& touch, const AdLayer* ads, float dt_s, WidgetPassStats& stats) {
    Impl& m = *impl_;
    m.ensure_fonts(w, h);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    // Scale 1 keeps ImGui's units equal to target pixels, as the scissor boxes in WidgetGl::draw()
    // require.
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // ImGui asserts on a time step that is not positive, so a dt_s of 0 becomes 0.0001.
    io.DeltaTime = std::max(dt_s, 1e-4f);
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const auto t_lists = Clock::now();
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    WidgetDrawStats ws;
    draw_widgets(list, boxes, touch, m.fonts, ws);
    // Goes into the same list after the widgets, so the ads cover them.
    if (ads) draw_ad_layer(list, *ads, m.fonts);
    ImGui::Render();
    const auto t_gl = Clock::now();
    stats.widgets = ws.widgets;
    stats.draw_calls = m.gl.draw(*ImGui::GetDrawData(), target, w, h);
    stats.lists_ms = ms(t_lists, t_gl);
    // CPU time spent submitting; the GPU may still be drawing.
    stats.gl_ms = ms(t_gl, Clock::now());
}

}  // namespace platform
