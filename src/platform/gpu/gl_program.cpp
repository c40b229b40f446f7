/*
 * Builds a GL program from two shader texts, with a GL context current. The fragment text gets its
 * defines, each text is fitted to the platform and compiled, then both are linked. The first step
 * to fail puts its log in the caller's string, if given, deletes the objects made so far and
 * returns 0.
 */
#include "gl_program.h"

#include <string_view>

namespace platform {

namespace {

std::string shader_source(const char* src) {
#ifdef __EMSCRIPTEN__
    constexpr std::string_view desktop = "#version 330 core\n";
    std::string_view text = src;
    // A version line must come first, so the desktop one is cut before the ES header goes on; a
    // text that starts otherwise is kept whole.
    if (text.substr(0, desktop.size()) == desktop) text.remove_prefix(desktop.size());
    return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n" +
           std::string(text);
#else
    return src;
#endif
}

GLuint compile(GLenum type, const char* text, std::string* error) {
    const std::string source = shader_source(text);
    const char* src = source.c_str();
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// `src` with `defines` put after its first (version) line.
std::string with_defines(const char* src, const std::string& defines) {
    std::string text = src;
    const std::size_t eol = text.find('\n');
    text.insert(eol == std::string::npos ? text.size() : eol + 1, defines);
    return text;
}

}  // namespace

GLuint gl_program(const char* vs, const char* fs, std::string* error, const std::string& fs_defines) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    // The defines go behind the version line, which shader_source still has to find at the very
    // start.
    const std::string fs_text = with_defines(fs, fs_defines);
    GLuint f = compile(GL_FRAGMENT_SHADER, fs_text.c_str(), error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here and go with the program, leaving the
    // caller one handle to delete.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("shader link failed: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace platform
