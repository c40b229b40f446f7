#include "platform/gpu/gl_scene_renderer.h"

#include "gl_api.h"
#include "gl_program.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/render/render_primitives.h"
#include "platform/render/scene_gather.h"
#include "platform/services/debug_log.h"

namespace platform {

namespace {

const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_nrm;
layout(location = 2) in vec4 i_m0;
layout(location = 3) in vec4 i_m1;
layout(location = 4) in vec4 i_m2;
layout(location = 5) in vec4 i_m3;
layout(location = 6) in vec4 i_color;
uniform mat4 u_view_proj;
uniform mat4 u_light_vp;
out vec3 v_world;
out vec3 v_nrm;
out vec4 v_color;
out vec4 v_light;
out vec3 v_local;
void main() {
    mat4 m = mat4(i_m0, i_m1, i_m2, i_m3);
    vec4 w = m * vec4(a_pos, 1.0);
    mat3 r = mat3(m);
    // Metres along the part's own axes: a pattern fixed to the part.
    v_local = a_pos * vec3(length(r[0]), length(r[1]), length(r[2]));
    // (M^-T) n for M = R S is R S^-1 n = M (n / s^2).
    vec3 inv_s2 = vec3(1.0 / max(dot(r[0], r[0]), 1e-10), 1.0 / max(dot(r[1], r[1]), 1e-10),
                       1.0 / max(dot(r[2], r[2]), 1e-10));
    v_nrm = r * (a_nrm * inv_s2);
    v_world = w.xyz;
    v_color = i_color;
    v_light = u_light_vp * w;
    gl_Position = u_view_proj * w;
}
)";

// Built per preset with SHADOW_TAPS (1, 4 or 9 filtered taps) and SHINE
// (0: diffuse and ambient only; 1: with a specular highlight and a rim light)
// defined after the version line.
const char* kMeshFs = R"(#version 330 core
in vec3 v_world;
in vec3 v_nrm;
in vec4 v_color;
in vec4 v_light;
in vec3 v_local;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
uniform vec3 u_sky_ambient;
uniform vec3 u_ground_ambient;
uniform vec3 u_cam_pos;
uniform vec3 u_fog_color;
uniform float u_fog_start;
uniform float u_fog_end;
uniform sampler2DShadow u_shadow;
uniform float u_texel;
out vec4 o_color;
float sun_visibility(float ndl) {
    vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
    // Shadows end at the shadow box: faded out over its outer tenth, lit beyond.
    float edge = max(abs(p.x - 0.5), abs(p.y - 0.5)) * 2.0;
    if (edge >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = u_texel * (1.0 + 2.5 * sqrt(max(0.0, 1.0 - ndl * ndl)) / max(ndl, 0.2));
    vec3 c = vec3(p.xy, p.z - bias);
#if SHADOW_TAPS == 1
    float s = texture(u_shadow, c);
#elif SHADOW_TAPS == 4
    float s = 0.25 * (texture(u_shadow, c + vec3(-u_texel, -u_texel, 0.0)) + texture(u_shadow, c + vec3(u_texel, -u_texel, 0.0)) +
                      texture(u_shadow, c + vec3(-u_texel, u_texel, 0.0)) + texture(u_shadow, c + vec3(u_texel, u_texel, 0.0)));
#else
    float s = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) s += texture(u_shadow, c + vec3(vec2(x, y) * u_texel, 0.0));
    s /= 9.0;
#endif
    return mix(s, 1.0, smoothstep(0.9, 1.0, edge));
}
// Alpha carries the flags: 0.6 for emissive, plus 0.08 per pattern number (5: see-through).
float pattern_shade(int pattern) {
    vec3 p = v_local;
    if (pattern == 1) return fract((p.x + p.y + p.z) * 1.25) < 0.5 ? 0.42 : 1.0;
    if (pattern == 2) return mod(floor(p.x * 2.5) + floor(p.y * 2.5) + floor(p.z * 2.5), 2.0) < 0.5 ? 0.5 : 1.0;
    if (pattern == 3) return length(fract(p * 2.5) - 0.5) < 0.3 ? 0.38 : 1.0;
    if (pattern == 4) return fract(p.y * 2.5) < 0.4 ? 0.42 : 1.0;
    return 1.0;
}
void main() {
    bool emissive = v_color.a > 0.5;
    int pattern = int(floor((v_color.a - (emissive ? 0.6 : 0.0)) / 0.08 + 0.5));
    vec3 c = v_color.rgb * pattern_shade(pattern);
    // See-through (number 5): every other pixel is left out, so what stands behind shows.
    if (pattern == 5 && mod(floor(gl_FragCoord.x) + floor(gl_FragCoord.y), 2.0) < 1.0) discard;
    float dist = length(v_world - u_cam_pos);
    float fog = clamp((dist - u_fog_start) / max(u_fog_end - u_fog_start, 1e-3), 0.0, 1.0);
    if (emissive) {
        o_color = vec4(mix(c, u_fog_color, fog * fog * 0.6), 1.0);
        return;
    }
    vec3 n = normalize(v_nrm);
    if (!gl_FrontFacing) n = -n;
    float ndl = dot(n, u_sun_dir);
    float vis = ndl > 0.0 ? sun_visibility(ndl) : 0.0;
    vec3 ambient = mix(u_ground_ambient, u_sky_ambient, n.y * 0.5 + 0.5);
    vec3 lit = c * (ambient * 0.62 + u_sun_color * max(ndl, 0.0) * vis * 0.85);
#if SHINE
    vec3 v = normalize(u_cam_pos - v_world);
    vec3 h = normalize(v + u_sun_dir);
    float specular = pow(max(dot(n, h), 0.0), 40.0) * 0.18 * vis;
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.12;
    lit += u_sun_color * specular + rim * u_sky_ambient;
#endif
    // A soft shoulder above 0.8 keeps sunlit pale colours from burning out to white.
    vec3 over = max(lit - 0.8, 0.0);
    lit = min(lit, 0.8) + 0.2 * (1.0 - exp(-over * 5.0));
    o_color = vec4(mix(lit, u_fog_color, fog), 1.0);
}
)";

const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 2) in vec4 i_m0;
layout(location = 3) in vec4 i_m1;
layout(location = 4) in vec4 i_m2;
layout(location = 5) in vec4 i_m3;
uniform mat4 u_light_vp;
void main() { gl_Position = u_light_vp * (mat4(i_m0, i_m1, i_m2, i_m3) * vec4(a_pos, 1.0)); }
)";

const char* kDepthFs = R"(#version 330 core
void main() {}
)";

const char* kFullScreenVs = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

const char* kSkyFs = R"(#version 330 core
in vec2 v_uv;
uniform mat4 u_inv_view_proj;
uniform vec3 u_cam_pos;
uniform vec3 u_sun_dir;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_below;
out vec4 o_color;
void main() {
    vec4 far = u_inv_view_proj * vec4(v_uv * 2.0 - 1.0, 1.0, 1.0);
    vec3 d = normalize(far.xyz / far.w - u_cam_pos);
    vec3 c = d.y >= 0.0 ? mix(u_horizon, u_zenith, pow(d.y, 0.6)) : mix(u_horizon, u_below, clamp(-d.y * 4.0, 0.0, 1.0));
    float s = max(dot(d, u_sun_dir), 0.0);
    c += vec3(1.0, 0.9, 0.7) * (pow(s, 600.0) * 1.5 + pow(s, 12.0) * 0.18);
    o_color = vec4(c, 1.0);
}
)";

// Luma-guided edge smoothing in one pass (after the well-known FXAA idea).
// The neighbourhood is read texel by texel (cheaper than filtered reads where
// every read is paid for); only the reads along the edge are filtered.
const char* kSmoothFs = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_tex;
uniform vec2 u_texel;
out vec4 o_color;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    ivec2 last = textureSize(u_tex, 0) - 1;
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 m = texelFetch(u_tex, p, 0).rgb;
    vec3 nw = texelFetch(u_tex, clamp(p + ivec2(-1, -1), ivec2(0), last), 0).rgb;
    vec3 ne = texelFetch(u_tex, clamp(p + ivec2(1, -1), ivec2(0), last), 0).rgb;
    vec3 sw = texelFetch(u_tex, clamp(p + ivec2(-1, 1), ivec2(0), last), 0).rgb;
    vec3 se = texelFetch(u_tex, clamp(p + ivec2(1, 1), ivec2(0), last), 0).rgb;
    float lnw = luma(nw), lne = luma(ne), lsw = luma(sw), lse = luma(se), lm = luma(m);
    float lmin = min(lm, min(min(lnw, lne), min(lsw, lse)));
    float lmax = max(lm, max(max(lnw, lne), max(lsw, lse)));
    vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
    float reduce = max((lnw + lne + lsw + lse) * (0.25 / 8.0), 1.0 / 128.0);
    float rcp = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcp, vec2(-8.0), vec2(8.0)) * u_texel;
    vec3 a = 0.5 * (texture(u_tex, v_uv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(u_tex, v_uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(u_tex, v_uv - dir * 0.5).rgb + texture(u_tex, v_uv + dir * 0.5).rgb);
    float lb = luma(b);
    o_color = vec4((lb < lmin || lb > lmax) ? a : b, 1.0);
}
)";

// The scaled picture stretched over the frame: one filtered read a pixel (a
// drawn triangle, which a software GPU spreads over its threads, where it
// may copy a blit's pixels on one).
const char* kStretchFs = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_tex;
out vec4 o_color;
void main() { o_color = vec4(texture(u_tex, v_uv).rgb, 1.0); }
)";

const Vec3 kSunColor{1.0f, 0.96f, 0.88f};
const Vec3 kZenith{0.30f, 0.52f, 0.90f};
const Vec3 kHorizon{0.80f, 0.88f, 0.97f};
const Vec3 kBelow{0.60f, 0.64f, 0.68f};
const Vec3 kSkyAmbient{0.70f, 0.80f, 0.98f};
const Vec3 kGroundAmbient{0.45f, 0.42f, 0.38f};

void set_vec3(GLuint p, const char* name, const Vec3& v) { glUniform3f(glGetUniformLocation(p, name), v.x, v.y, v.z); }
void set_mat4(GLuint p, const char* name, const Mat4& m) {
    glUniformMatrix4fv(glGetUniformLocation(p, name), 1, GL_FALSE, m.m);
}

}  // namespace

struct GlSceneRenderer::Gl {
    GpuKind gpu = GpuKind::Hardware;
    // The most samples a multisampled buffer may have: read once, since in a
    // page every read of GL state waits for the browser's GPU process.
    GLint max_samples = 1;
    std::array<GLuint, 3> mesh_progs{};  // by quality level, made when first used
    GLuint depth_prog = 0, sky_prog = 0, smooth_prog = 0, stretch_prog = 0;
    GLuint empty_vao = 0;
    struct Mesh {
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei index_count = 0;
    };
    std::array<Mesh, kDrawBatches> meshes{};
    // Every instance of a frame, both passes, in one buffer uploaded once.
    GLuint instance_vbo = 0;
    std::size_t instance_capacity = 0;
    // Render targets.
    GLuint shadow_fbo = 0, shadow_tex = 0;
    int shadow_size = 0;
    GLuint final_fbo = 0, final_tex = 0, final_depth = 0;
    GLuint scene_fbo = 0, scene_tex = 0, scene_depth = 0;  // smoothing input
    GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
    // The 3D passes' picture below full size, stretched over the final buffer.
    GLuint scaled_fbo = 0, scaled_tex = 0, scaled_depth = 0;
    int target_w = 0, target_h = 0, target_sw = 0, target_sh = 0, target_quality = -1;
    // The frame's list (the front end's), and its instances laid out for the
    // one upload: the colour batches, then the casters.
    SceneGatherer gatherer;
    DrawList list;
    std::vector<DrawInstance> upload;
    std::array<std::size_t, kDrawBatches> colour_at{}, casters_at{};  // first instance in `upload`

    ~Gl() {
        for (auto& m : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ebo);
        }
        glDeleteBuffers(1, &instance_vbo);
        glDeleteVertexArrays(1, &empty_vao);
        for (GLuint p : mesh_progs) glDeleteProgram(p);
        for (GLuint p : {depth_prog, sky_prog, smooth_prog, stretch_prog}) glDeleteProgram(p);
        free_targets();
        glDeleteFramebuffers(1, &shadow_fbo);
        glDeleteTextures(1, &shadow_tex);
    }

    // The lit program of a quality level (its shadow taps and shine); 0 when it
    // does not build (reported once in the log).
    GLuint mesh_prog(int quality, DebugLog* log) {
        GLuint& p = mesh_progs[static_cast<std::size_t>(quality)];
        if (p) return p;
        const QualityPreset q = quality_preset(quality, gpu);
        const std::string defines = "#define SHADOW_TAPS " + std::to_string(q.shadow_taps) + "\n#define SHINE " +
                                    (q.shine ? "1" : "0") + "\n";
        std::string error;
        p = gl_program(kMeshVs, kMeshFs, &error, defines);
        if (!p && log) log->write("renderer: the lit shader of quality " + std::to_string(quality) + " failed: " + error);
        return p;
    }

    void free_targets() {
        GLuint fbos[] = {final_fbo, scene_fbo, msaa_fbo, scaled_fbo};
        glDeleteFramebuffers(4, fbos);
        GLuint texs[] = {final_tex, scene_tex, scaled_tex};
        glDeleteTextures(3, texs);
        GLuint rbs[] = {final_depth, scene_depth, msaa_color, msaa_depth, scaled_depth};
        glDeleteRenderbuffers(5, rbs);
        final_fbo = scene_fbo = msaa_fbo = scaled_fbo = final_tex = scene_tex = scaled_tex = 0;
        final_depth = scene_depth = msaa_color = msaa_depth = scaled_depth = 0;
    }

    // Where the 3D passes end: the scaled picture, or the final one at full size.
    GLuint passes_fbo() const { return scaled_fbo ? scaled_fbo : final_fbo; }

    static void colour_target(GLuint& fbo, GLuint& tex, GLuint& depth, int w, int h) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }

    // The shadow map at the preset's size; made when a camera first needs it.
    void ensure_shadow_map(const QualityPreset& q) {
        if (shadow_size == q.shadow_map_px) return;
        if (!shadow_fbo) glGenFramebuffers(1, &shadow_fbo);
        if (!shadow_tex) glGenTextures(1, &shadow_tex);
        glBindTexture(GL_TEXTURE_2D, shadow_tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, q.shadow_map_px, q.shadow_map_px, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex, 0);
        const GLenum no_colour = GL_NONE;
        glDrawBuffers(1, &no_colour);
        glReadBuffer(GL_NONE);
        shadow_size = q.shadow_map_px;
    }

    // The final buffer at w x h; the passes' buffers at sw x sh.
    void ensure_targets(int w, int h, int sw, int sh, int quality) {
        if (w == target_w && h == target_h && sw == target_sw && sh == target_sh && quality == target_quality &&
            final_fbo)
            return;
        const QualityPreset q = quality_preset(quality, gpu);
        free_targets();
        colour_target(final_fbo, final_tex, final_depth, w, h);
        if (sw != w || sh != h) colour_target(scaled_fbo, scaled_tex, scaled_depth, sw, sh);
        make_pass_targets(q, sw, sh);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        target_w = w;
        target_h = h;
        target_sw = sw;
        target_sh = sh;
        target_quality = quality;
    }

    // The smoothing input or the multisampled buffer of the preset, at w x h.
    void make_pass_targets(const QualityPreset& q, int w, int h) {
        if (q.smoothing) colour_target(scene_fbo, scene_tex, scene_depth, w, h);
        if (q.msaa_samples > 1) {
            const int samples = std::min(q.msaa_samples, static_cast<int>(max_samples));
            glGenFramebuffers(1, &msaa_fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
            glGenRenderbuffers(1, &msaa_color);
            glBindRenderbuffer(GL_RENDERBUFFER, msaa_color);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color);
            glGenRenderbuffers(1, &msaa_depth);
            glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaa_depth);
        }
    }

    // Lays out the list's instances (colour batches as listed, near to far,
    // then the casters) in one buffer and uploads it, orphaning the last
    // frame's storage so the driver need not wait for the draws still reading it.
    void upload_instances() {
        upload.clear();
        for (std::size_t b = 0; b < kDrawBatches; ++b) {
            colour_at[b] = upload.size();
            for (const ColourDraw& d : list.colour[b]) upload.push_back(d.instance);
        }
        for (std::size_t b = 0; b < kDrawBatches; ++b) {
            casters_at[b] = upload.size();
            upload.insert(upload.end(), list.casters[b].begin(), list.casters[b].end());
        }
        if (upload.empty()) return;
        glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
        instance_capacity = std::max(instance_capacity, upload.size());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity * sizeof(DrawInstance)), nullptr,
                     GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(upload.size() * sizeof(DrawInstance)),
                        upload.data());
    }

    // One instanced draw of `count` instances of batch `b` from `first` in the buffer.
    void draw_range(std::size_t b, std::size_t first, std::size_t count) {
        const Mesh& m = meshes[b];
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
        for (int c = 0; c < 5; ++c)
            glVertexAttribPointer(static_cast<GLuint>(2 + c), 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                                  reinterpret_cast<void*>((first * sizeof(DrawInstance)) +
                                                          static_cast<std::size_t>(c) * 4 * sizeof(float)));
        glDrawElementsInstanced(GL_TRIANGLES, m.index_count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(count));
    }

    // One instanced draw per batch that holds instances; answers the draw calls.
    template <class Lists>
    int draw_batches(const Lists& lists, const std::array<std::size_t, kDrawBatches>& first) {
        int calls = 0;
        for (std::size_t b = 0; b < kDrawBatches; ++b) {
            if (lists[b].empty()) continue;
            draw_range(b, first[b], lists[b].size());
            ++calls;
        }
        glBindVertexArray(0);
        return calls;
    }
    int draw_colour() { return draw_batches(list.colour, colour_at); }
    int draw_casters() { return draw_batches(list.casters, casters_at); }

    // --- The passes of a frame; each answers its draw calls.

    // The shadow map, cleared, and the casters drawn into it (an empty box is
    // cleared, never drawn).
    int shadow_pass() {
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        glViewport(0, 0, shadow_size, shadow_size);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (!list.any_caster()) return 0;
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        glUseProgram(depth_prog);
        set_mat4(depth_prog, "u_light_vp", list.shadow.light_vp);
        const int calls = draw_casters();
        glDisable(GL_POLYGON_OFFSET_FILL);
        return calls;
    }

    // Where the colour pass draws: the multisampled buffer, the smoothing
    // input or the final buffer; a sky alone has no edges to smooth.
    GLuint colour_fbo(bool smooth_edges) const {
        return !smooth_edges ? passes_fbo() : msaa_fbo ? msaa_fbo : scene_fbo ? scene_fbo : passes_fbo();
    }

    // Clears `fbo` to the horizon colour and, with a lit program, draws the
    // colour batches into it.
    int colour_pass(GLuint prog, GLuint fbo, int w, int h) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
        glClearColor(kHorizon.x, kHorizon.y, kHorizon.z, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!prog) return 0;
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Meshes wind outward faces counter-clockwise in a right-handed sense; seen
        // through this left-handed view they come out clockwise.
        glFrontFace(GL_CW);
        glUseProgram(prog);
        const FrameView& v = list.view;
        set_mat4(prog, "u_view_proj", v.view_proj);
        set_mat4(prog, "u_light_vp", list.shadow.light_vp);
        set_vec3(prog, "u_sun_dir", list.shadow.sun_dir);
        set_vec3(prog, "u_sun_color", kSunColor);
        set_vec3(prog, "u_sky_ambient", kSkyAmbient);
        set_vec3(prog, "u_ground_ambient", kGroundAmbient);
        set_vec3(prog, "u_cam_pos", v.eye);
        set_vec3(prog, "u_fog_color", kHorizon);
        glUniform1f(glGetUniformLocation(prog, "u_fog_start"), v.far_m * 0.45f);
        glUniform1f(glGetUniformLocation(prog, "u_fog_end"), v.far_m);
        glUniform1f(glGetUniformLocation(prog, "u_texel"), 1.0f / static_cast<float>(shadow_size));
        glUniform1i(glGetUniformLocation(prog, "u_shadow"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shadow_tex);
        const int calls = draw_colour();
        glDisable(GL_CULL_FACE);
        return calls;
    }

    // The sky behind everything: drawn last at the far plane, only where
    // nothing is.
    int sky_pass() {
        glDepthMask(GL_FALSE);
        glUseProgram(sky_prog);
        set_mat4(sky_prog, "u_inv_view_proj", list.view.view_proj.inverse());
        set_vec3(sky_prog, "u_cam_pos", list.view.eye);
        set_vec3(sky_prog, "u_sun_dir", list.shadow.sun_dir);
        set_vec3(sky_prog, "u_zenith", kZenith);
        set_vec3(sky_prog, "u_horizon", kHorizon);
        set_vec3(sky_prog, "u_below", kBelow);
        glBindVertexArray(empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
        return 1;
    }

    // The colour pass's picture into the passes' buffer: the multisampled one
    // resolved, or the smoothing input filtered (drawn in place otherwise).
    int finish_edges(int w, int h) {
        if (msaa_fbo) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, passes_fbo());
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            return 0;
        }
        if (!scene_fbo) return 0;
        glBindFramebuffer(GL_FRAMEBUFFER, passes_fbo());
        glDisable(GL_DEPTH_TEST);
        glUseProgram(smooth_prog);
        glUniform2f(glGetUniformLocation(smooth_prog, "u_texel"), 1.0f / static_cast<float>(w),
                    1.0f / static_cast<float>(h));
        glUniform1i(glGetUniformLocation(smooth_prog, "u_tex"), 0);
        glBindTexture(GL_TEXTURE_2D, scene_tex);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        return 1;
    }

    // The scaled picture stretched over `to` (filtered).
    void stretch(GLuint to) {
        glBindFramebuffer(GL_FRAMEBUFFER, to);
        glViewport(0, 0, target_w, target_h);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glUseProgram(stretch_prog);
        glUniform1i(glGetUniformLocation(stretch_prog, "u_tex"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scaled_tex);
        glBindVertexArray(empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
};

GlSceneRenderer::GlSceneRenderer() = default;
GlSceneRenderer::~GlSceneRenderer() = default;

bool GlSceneRenderer::init(std::string* error, DeviceFacts device) {
    auto gl = std::make_unique<Gl>();
    if (device.renderer.empty()) {
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        device.renderer = name ? name : "";
    }
    gl->gpu = gpu_kind_of(device);
    gpu_ = gl->gpu;
    glGetIntegerv(GL_MAX_SAMPLES, &gl->max_samples);
    // Only the programs every frame needs are built now; the lit program of
    // a preset is built when a camera first looks at something.
    gl->depth_prog = gl_program(kDepthVs, kDepthFs, error);
    gl->sky_prog = gl->depth_prog ? gl_program(kFullScreenVs, kSkyFs, error) : 0;
    gl->smooth_prog = gl->sky_prog ? gl_program(kFullScreenVs, kSmoothFs, error) : 0;
    gl->stretch_prog = gl->smooth_prog ? gl_program(kFullScreenVs, kStretchFs, error) : 0;
    if (!gl->stretch_prog) return false;
    glGenVertexArrays(1, &gl->empty_vao);
    glGenBuffers(1, &gl->instance_vbo);
    for (std::size_t b = 0; b < kDrawBatches; ++b) {
        const auto mesh = static_cast<PrimitiveMesh>(b / 2);
        const MeshData data = build_primitive_mesh(mesh, b % 2 ? MeshDetail::Low : MeshDetail::Full);
        auto& m = gl->meshes[b];
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)), data.vertices.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glGenBuffers(1, &m.ebo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        m.index_count = static_cast<GLsizei>(data.indices.size());
        // The instance attributes read the shared instance buffer; each draw
        // points them at its own range.
        glBindBuffer(GL_ARRAY_BUFFER, gl->instance_vbo);
        for (int c = 0; c < 5; ++c) {
            const GLuint loc = static_cast<GLuint>(2 + c);
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                                  reinterpret_cast<void*>(static_cast<std::size_t>(c) * 4 * sizeof(float)));
            glVertexAttribDivisor(loc, 1);
        }
        glBindVertexArray(0);
    }
    gl_ = std::move(gl);
    return true;
}

void GlSceneRenderer::set_quality(int level) { quality_ = std::clamp(level, 0, 2); }

void GlSceneRenderer::set_scene_scale(float scale) {
    scale_ = std::isfinite(scale) ? std::clamp(scale, 0.1f, 1.0f) : 1.0f;
}

QualityPreset GlSceneRenderer::preset() const { return quality_preset(quality_, gpu_); }

std::uint32_t GlSceneRenderer::frame_buffer() const { return gl_ ? gl_->final_fbo : 0; }

std::uint32_t GlSceneRenderer::finish(bool to_window) {
    if (!gl_) return 0;
    Gl& g = *gl_;
    if (!g.scaled_fbo) return g.final_fbo;  // drawn there at full size already
    const GLuint to = to_window ? 0 : g.final_fbo;
    g.stretch(to);
    return to;
}

bool GlSceneRenderer::read_pixels(std::vector<std::uint8_t>& rgba) const {
    if (!gl_ || !gl_->final_fbo || width_ <= 0 || height_ <= 0) return false;
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    std::vector<std::uint8_t> raw(row * static_cast<std::size_t>(height_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_->final_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    rgba.resize(raw.size());
    for (int y = 0; y < height_; ++y)
        std::copy_n(raw.data() + static_cast<std::size_t>(height_ - 1 - y) * row, row,
                    rgba.data() + static_cast<std::size_t>(y) * row);
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return true;
}

void GlSceneRenderer::render(const Scene& scene, int width, int height, SceneDrawStats& stats) {
    stats = {};
    if (!gl_ || width <= 0 || height <= 0) return;
    Gl& g = *gl_;
    width_ = width;
    height_ = height;
    const QualityPreset q = preset();
    // The passes' size: the scale of the frame's, at least a pixel.
    const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale_)));
    const int sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale_)));
    g.ensure_targets(width, height, sw, sh, quality_);
    g.gatherer.gather(scene, sw, sh, {q.draw_distance_m, q.shadow_distance_m, q.shadow_map_px}, g.list);
    stats.instances = g.list.instances;
    stats.objects = g.list.objects;
    const bool camera = g.list.view.camera;
    const GLuint mesh_prog = camera ? g.mesh_prog(quality_, scene.services().log) : 0;
    if (mesh_prog) {
        g.ensure_shadow_map(q);
        g.upload_instances();
    }

    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    // Shadows and edge smoothing only when someone looks at something.
    // Without a camera the horizon colour of the clear stands for the sky
    // (the splash's first frame does not wait for the sky's shader).
    const bool smooth_edges = mesh_prog != 0;
    if (mesh_prog) stats.draw_calls += g.shadow_pass();
    stats.draw_calls += g.colour_pass(mesh_prog, g.colour_fbo(smooth_edges), sw, sh);
    if (camera) stats.draw_calls += g.sky_pass();
    if (smooth_edges) stats.draw_calls += g.finish_edges(sw, sh);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, g.final_fbo);
}

}  // namespace platform
