// What a window needs of OpenGL around the renderer's passes, so that the
// window itself speaks no GL: the context's version, showing the finished
// picture and reading it back as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The current context's version, e.g. 33 for 3.3; 0 when there is none.
int gl_context_version();
// Copies the `width` x `height` picture of `frame_buffer` to the window's own.
void gl_present(std::uint32_t frame_buffer, int width, int height);

// An RGBA picture (rows top first) as the bytes of a PNG file.
bool encode_png(const std::vector<std::uint8_t>& rgba, int width, int height, std::string& png);
// The same, written whole to the open file `fd` (not closed).
bool write_png(const std::vector<std::uint8_t>& rgba, int width, int height, int fd);

}  // namespace platform
