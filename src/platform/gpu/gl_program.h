// Shader programs, built the one way every pass of the gpu subsystem builds
// them. The shaders are written once, for OpenGL 3.3 core (a first line of
// "#version 330 core"); a build for OpenGL ES 3.0 (WebGL 2) gives them its own
// first line: the version and high precisions, which a shader may lower after
// it ("precision mediump float;"). Private to the gpu subsystem.
#pragma once

#include "gl_api.h"

#include <string>

namespace platform {

// The program of vertex shader `vs` and fragment shader `fs`, with
// `fs_defines` put after the fragment shader's first (version) line; 0 with
// the compiler's or the linker's words in `error` when it does not build.
GLuint gl_program(const char* vs, const char* fs, std::string* error, const std::string& fs_defines = {});

}  // namespace platform
