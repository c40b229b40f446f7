// The widget layer's drawing pass: the widgets (render_widgets.h) and the ads
// over the game, laid into Dear ImGui's lists and drawn by the pass's own GL
// code (widget_gl.h) into the frame's picture after the 3D passes. It owns the ImGui context and the fonts; it
// takes no input (taps are the input step's, platform/runtime/input_phase.h).
//
// Fonts: DejaVu Sans (or `font_path`) rasterised at a size that suits the
// screen, again when the screen's size changes by a quarter or more; ImGui's
// own outline font when the file cannot be read (reported once in the log).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AdLayer;
class DebugLog;
class TouchControls;
struct WidgetBox;

struct WidgetPassStats {
    int widgets = 0;     // widgets drawn
    int draw_calls = 0;  // ImGui's draw commands
    double lists_ms = 0;  // laying the widgets and ads into ImGui's lists (CPU)
    double gl_ms = 0;     // handing the lists to GL: upload and draws (CPU)
};

class WidgetPass {
public:
    WidgetPass();
    ~WidgetPass();
    WidgetPass(const WidgetPass&) = delete;
    WidgetPass& operator=(const WidgetPass&) = delete;

    // With the GL context current. False (with a reason) when the backend
    // cannot start. `log` may be null; not owned.
    bool init(const std::string& font_path, DebugLog* log, std::string* error);
    // Draws the boxes (layout_widgets' order) and the ads over what the
    // frame buffer `target` of width x height holds. `dt_s`: real seconds
    // since the last pass.
    void draw(std::uint32_t target, int width, int height, const std::vector<WidgetBox>& boxes,
              const TouchControls& touch, const AdLayer* ads, float dt_s, WidgetPassStats& stats);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
