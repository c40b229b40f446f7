#include "platform/render/mesh_renderer.h"

// MeshRenderer holds data only; the window's scene renderer draws it.

namespace platform {

int MeshRenderer::pattern_number(const std::string& name) {
    static const char* const kNames[] = {"", "stripes", "checks", "dots", "rings"};
    for (int i = 0; i < 5; ++i)
        if (name == kNames[i]) return i;
    return -1;
}

}  // namespace platform
