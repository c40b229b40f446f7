// The OpenGL API the renderer draws with: OpenGL 3.3 core on the desktop,
// OpenGL ES 3.0 (WebGL 2) in a web page. Private to render, the one
// subsystem that speaks GL.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#endif
