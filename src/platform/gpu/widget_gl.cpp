/*
 * Turns a frame's ImGui draw lists into GL draw calls. init() has to succeed first, since it
 * builds the program, the vertex array and both buffers; set_font() then makes the atlas texture
 * whose id comes back in the draw commands. draw() joins the lists into two CPU arrays, uploads
 * them and walks the commands, calling point_attributes() whenever a command's vertices start
 * somewhere new. Between draws the attributes rest at vertex 0, and the next draw() counts on
 * that.
 */
#include "widget_gl.h"

#include "gl_program.h"

#include <cstddef>

namespace platform {

namespace {

// Lists are drawn at medium precision where a GPU offers it (a phone's).
constexpr const char* kVertex = R"(#version 330 core
precision mediump float;
uniform mat4 u_proj;
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
out vec2 v_uv;
out vec4 v_col;
void main() {
    v_uv = a_uv;
    v_col = a_col;
    gl_Position = u_proj * vec4(a_pos, 0.0, 1.0);
}
)";

// The vertex colour tints the texel. ImGui points solid shapes at a white texel of its atlas, so
// one program serves text and filled boxes alike.
constexpr const char* kFragment = R"(#version 330 core
precision mediump float;
uniform sampler2D u_tex;
in vec2 v_uv;
in vec4 v_col;
out vec4 o_col;
void main() { o_col = v_col * texture(u_tex, v_uv); }
)";

}  // namespace

// The GL context must still be current. Ids still at 0 are skipped, which covers an init() that
// stopped at the shaders.
WidgetGl::~WidgetGl() {
    if (font_) glDeleteTextures(1, &font_);
    if (ebo_) glDeleteBuffers(1, &ebo_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

bool WidgetGl::init(std::string* error) {
    program_ = gl_program(kVertex, kFragment, error);
    if (!program_) return false;
    proj_loc_ = glGetUniformLocation(program_, "u_proj");
    tex_loc_ = glGetUniformLocation(program_, "u_tex");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);  // kept by the vertex array
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    // The vertex array and vbo_ must both be bound by now: each attribute pointer records the
    // array buffer bound at the time of the call.
    point_attributes(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// An id handed out earlier goes stale here, so the caller has to give the atlas the new one before
// building more lists.
ImTextureID WidgetGl::set_font(const unsigned char* rgba, int width, int height) {
    if (font_) glDeleteTextures(1, &font_);
    glGenTextures(1, &font_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font_);
    // GL's default minifying filter expects mipmaps; with only level 0 uploaded, the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(font_));
}

// The vertex array's attributes, starting at vertex `first_vertex` of the
// buffer (how a command's vertex offset is honoured without a base-vertex draw).
void WidgetGl::point_attributes(std::size_t first_vertex) const {
    // Turns a member's offset into a byte offset in the buffer: with 20-byte vertices,
    // first_vertex 400 puts pos at 8000 and uv at 8008.
    const auto at = [first_vertex](std::size_t member) {
        return reinterpret_cast<const void*>(first_vertex * sizeof(ImDrawVert) + member);
    };
    constexpr GLsizei stride = sizeof(ImDrawVert);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(ImDrawVert, uv)));
    // GL_TRUE scales the colour bytes to 0..1, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(ImDrawVert, col)));
}

int WidgetGl::draw(const ImDrawData& data, std::uint32_t target, int width, int height) {
    // Leaves before any GL call, so the target stays as it was.
    if (width <= 0 || height <= 0 || data.TotalVtxCount == 0) return 0;
    vertices_.clear();
    indices_.clear();
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& l = *data.CmdLists[i];
        vertices_.insert(vertices_.end(), l.VtxBuffer.begin(), l.VtxBuffer.end());
        indices_.insert(indices_.end(), l.IdxBuffer.begin(), l.IdxBuffer.end());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that an opaque target stays opaque: source alpha 0.5 over 1.0
    // gives 0.5 + 0.5 = 1.0, where GL_SRC_ALPHA would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    const float l = data.DisplayPos.x, r = l + data.DisplaySize.x;
    const float t = data.DisplayPos.y, b = t + data.DisplaySize.y;
    // Column by column, maps ImGui's y-down pixels to clip space. For a 1280 x 720 display at the
    // origin, x 0 and 1280 become -1 and 1, while y 0 and 720 become 1 and -1.
    const float proj[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -1, 0,
                            (r + l) / (l - r), (t + b) / (b - t), 0, 1};
    glUniformMatrix4fv(proj_loc_, 1, GL_FALSE, proj);
    glUniform1i(tex_loc_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(ImDrawVert)), vertices_.data(),
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(ImDrawIdx)), indices_.data(),
                 GL_STREAM_DRAW);
    constexpr GLenum index_type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    int calls = 0;
    // Where the current list starts in the joined arrays, and the vertex the attributes point at
    // now.
    std::size_t list_vertex = 0, list_index = 0, pointed = 0;
    ImTextureID bound = nullptr;
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        for (const ImDrawCmd& c : list.CmdBuffer) {
            if (c.UserCallback || c.ElemCount == 0) continue;  // the widgets set no callbacks
            const float x0 = c.ClipRect.x - l, y0 = c.ClipRect.y - t, x1 = c.ClipRect.z - l, y1 = c.ClipRect.w - t;
            // Besides saving a draw, this keeps negative sizes away from glScissor, which rejects
            // them.
            if (x1 <= x0 || y1 <= y0) continue;
            // Indices count from the command's own first vertex. If the first list has 400
            // vertices, a command of the second with VtxOffset 0 needs the attributes at 400;
            // further commands with the same base skip the call.
            if (list_vertex + c.VtxOffset != pointed) {
                pointed = list_vertex + c.VtxOffset;
                point_attributes(pointed);
            }
            if (c.TextureId != bound) {
                bound = c.TextureId;
                glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(bound)));
            }
            // GL measures the scissor box from the bottom edge: at height 720, a clip from y 100
            // to 150 starts at 570 and is 50 high. Clip rectangles are used unscaled, so the
            // display size must match the target's pixels.
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(height) - y1),
                      static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.ElemCount), index_type,
                           reinterpret_cast<const void*>((list_index + c.IdxOffset) * sizeof(ImDrawIdx)));
            ++calls;
        }
        list_vertex += static_cast<std::size_t>(list.VtxBuffer.Size);
        list_index += static_cast<std::size_t>(list.IdxBuffer.Size);
    }
    // Must happen while the vertex array and vbo_ are still bound; the next draw() starts with
    // `pointed` at 0 and would otherwise read from the wrong vertex.
    if (pointed != 0) point_attributes(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    return calls;
}

}  // namespace platform
