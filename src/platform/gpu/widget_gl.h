// The widget pass's own OpenGL drawing of Dear ImGui's lists: one program,
// one vertex array and one pair of buffers made once, every list of a frame
// uploaded in one go, a draw per command. It sets the state it draws with
// and leaves the state the 3D passes start from (no blending, no scissor, no
// depth test, nothing bound), and never reads GL state back: in a web page a
// read waits for the browser's GPU process to catch up with the frame.
// Private to the gpu subsystem.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class WidgetGl {
public:
    WidgetGl() = default;
    ~WidgetGl();
    WidgetGl(const WidgetGl&) = delete;
    WidgetGl& operator=(const WidgetGl&) = delete;

    // With the GL context current; false with a reason when the shaders fail.
    bool init(std::string* error);
    // The font atlas's pixels as the texture the lists draw with; replaces
    // the one before. Answers the texture for ImFontAtlas::SetTexID.
    ImTextureID set_font(const unsigned char* rgba, int width, int height);
    // Draws `data` into the frame buffer `target` of width x height.
    // Answers the draw calls made.
    int draw(const ImDrawData& data, std::uint32_t target, int width, int height);

private:
    std::uint32_t program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0, font_ = 0;
    int proj_loc_ = -1, tex_loc_ = -1;
    std::vector<ImDrawVert> vertices_;  // every list of the frame, one after another
    std::vector<ImDrawIdx> indices_;
    void point_attributes(std::size_t first_vertex) const;
};

}  // namespace platform
