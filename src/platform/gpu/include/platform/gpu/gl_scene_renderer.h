// Draws a scene's 3D content with OpenGL 3.3 core: every live MeshRenderer
// (lit primitives with one sun's shadow map), confetti of live
// ParticleEmitters and ragdoll limbs, under a sky gradient with distance fog,
// seen through the live Camera of highest depth (ties: the first created).
// Without a live camera the picture is the sky's horizon colour alone.
//
// The picture ends in the renderer's own frame buffer (colour and depth at
// the drawable size); the window draws widgets on top of it, shows it and
// reads screenshots back from it. Needs a current GL context for everything
// but the constructor. No GL types appear here.
//
// Quality presets (set_quality) are chosen by what the GPU makes expensive.
// A software renderer (and a low-end phone's GPU) pays for every pixel and
// every sample: multisampling multiplies the fill cost and a big shadow map
// the shadow pass, so there the presets smooth edges with a one-pass filter
// and keep the shadow map small. A hardware GPU multisamples at high cheaply.
//
//              shadow map       shadow taps  shine  edges                 view   shadows to
//              software / GPU                       software / GPU
//   0 low      1024 / 1024      1            no     none / none           70 m   28 m
//   1 medium   1024 / 2048      4            yes    none / smoothing      140 m  40 m
//   2 high     2048 / 4096      9            yes    smoothing / 4x MSAA   260 m  60 m
//
// The view distance is the far plane (if the camera's is farther) and the end
// of the fog. Taps are filtered shadow-map reads per pixel (softer shadow
// edges); shine is the specular highlight and rim light. Shadows end at the
// shadow distance (faded out over its last tenth).
//
// What is drawn each frame: objects outside the view (bounding sphere against
// the frustum) are skipped, and so are primitives under a pixel across; round
// primitives a few pixels across use low-detail meshes, and so does the
// shadow pass, which draws only what lies in the shadow box. Every primitive
// of one mesh and detail goes out in one instanced draw (one upload of all
// instances per frame), near to far so hidden fragments are not shaded: a
// frame is a handful of draw calls however many objects a course holds.
//
// A frame is made in two halves: the front end (SceneGatherer,
// scene_gather.h) walks the scene into a list of what to draw, with no GL;
// this renderer's passes then only issue GL calls from that list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/render_math.h"

namespace platform {

class Scene;
class DebugLog;

// What the GPU makes expensive (see above). Software: Mesa's llvmpipe or
// softpipe, SwiftShader, and anything else that names itself software.
enum class GpuKind { Software, Hardware };
GpuKind gpu_kind_of(const std::string& renderer_name);  // from GL_RENDERER

struct QualityPreset {
    int shadow_map_px;
    int shadow_taps;   // filtered shadow-map reads per pixel: 1, 4 or 9
    int msaa_samples;  // 1: none
    bool smoothing;    // a one-pass edge-smoothing filter (after FXAA)
    bool shine;        // specular highlight and rim light
    float draw_distance_m;
    float shadow_distance_m;  // shadow box size ahead of the camera
};
// `level` is clamped to 0..2.
QualityPreset quality_preset(int level, GpuKind gpu);

struct SceneDrawStats {
    int draw_calls = 0;
    int instances = 0;  // primitives drawn in the colour pass, after culling
    int objects = 0;    // objects with something to draw, after culling
};

class GlSceneRenderer {
public:
    GlSceneRenderer();
    ~GlSceneRenderer();
    GlSceneRenderer(const GlSceneRenderer&) = delete;
    GlSceneRenderer& operator=(const GlSceneRenderer&) = delete;

    // Compiles shaders and makes the meshes. False with a reason on failure.
    bool init(std::string* error);
    void set_quality(int level);
    int quality() const { return quality_; }
    // The current level's preset for this GPU (known after init).
    QualityPreset preset() const;
    GpuKind gpu() const { return gpu_; }

    // Draws into the renderer's frame buffer at width x height pixels.
    void render(const Scene& scene, int width, int height, SceneDrawStats& stats);
    // The GL name of the frame buffer holding the last picture.
    std::uint32_t frame_buffer() const;
    int width() const { return width_; }
    int height() const { return height_; }
    // RGBA rows of the frame buffer, top row first.
    bool read_pixels(std::vector<std::uint8_t>& rgba) const;


private:
    struct Gl;
    std::unique_ptr<Gl> gl_;
    int quality_ = 2;
    GpuKind gpu_ = GpuKind::Hardware;
    int width_ = 0, height_ = 0;
};

}  // namespace platform
