/*
 * Reads the context's version, copies a frame buffer to the window and encodes RGBA pixels as PNG.
 * Both PNG functions make the same size check and run stb's encoder; they differ in the callback,
 * which appends to a string or writes to a file descriptor. The GL functions need a current
 * context, the PNG ones use no GL.
 */
#include "platform/gpu/gl_frame.h"

#include "gl_api.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <unistd.h>

#include <cerrno>

namespace platform {

int gl_context_version() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Major times ten plus minor: 3.3 gives 33, 3.0 gives 30.
    return major * 10 + minor;
}

void gl_present(std::uint32_t frame_buffer, int w, int h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_buffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // This target sets the read and the draw binding together, so the source does not stay bound
    // for reading.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

namespace {

// stb's writer hands the PNG over in pieces; each is written whole to the file.
struct FdSink {
    int fd;
    bool ok = true;
};

void write_to_fd(void* context, void* data, int size) {
    auto& sink = *static_cast<FdSink*>(context);
    const char* p = static_cast<const char*>(data);
    std::size_t left = size > 0 ? static_cast<std::size_t>(size) : 0;
    while (sink.ok && left > 0) {
        const ssize_t n = ::write(sink.fd, p, left);
        // Interrupted before a byte was written: the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink.ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void append_to_string(void* context, void* data, int size) {
    if (size > 0) static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

bool encode_png(const std::vector<std::uint8_t>& rgba, int w, int h, std::string& png) {
    png.clear();
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) return false;
    return stbi_write_png_to_func(append_to_string, &png, w, h, 4, rgba.data(), w * 4) != 0;
}

bool write_png(const std::vector<std::uint8_t>& rgba, int w, int h, int fd) {
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) return false;
    FdSink sink{fd};
    // stb does not learn of a failed write, so the sink's flag is checked as well.
    return stbi_write_png_to_func(write_to_fd, &sink, w, h, 4, rgba.data(), w * 4) != 0 && sink.ok;
}

}  // namespace platform
