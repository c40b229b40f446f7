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
// Quality presets (set_quality) and the scene's scale rules are priced by
// what the GPU makes expensive: platform/render/device_budget.h.
//
// Scale (set_scene_scale): the 3D passes draw at that share of the width and
// height, and finish() stretches the picture (filtered) to full size, where
// the widgets are drawn after it at full resolution: into the renderer's frame
// buffer, or straight into the window's own (one full-size copy fewer, the
// cost of a software GPU's frame; the picture then cannot be read back).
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

#include "platform/render/device_budget.h"
#include "platform/render/render_math.h"

namespace platform {

class Scene;
class DebugLog;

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
    // `device` prices the presets (device_budget.h); its renderer, when
    // empty, is the context's GL_RENDERER.
    bool init(std::string* error, DeviceFacts device = {});
    void set_quality(int level);
    int quality() const { return quality_; }
    // The current level's preset for this GPU (known after init).
    QualityPreset preset() const;
    GpuKind gpu() const { return gpu_; }
    // The share of the frame buffer's width and height the 3D passes draw
    // at, clamped to 0.1..1 (1 at first).
    void set_scene_scale(float scale);
    float scene_scale() const { return scale_; }

    // Draws into the renderer's frame buffer at width x height pixels (the
    // 3D passes at the scene scale of that).
    void render(const Scene& scene, int width, int height, SceneDrawStats& stats);
    // After render(): the GL name of the frame buffer the picture is
    // finished in at full size, for the widgets to be drawn over it: the
    // renderer's own (frame_buffer()), or, with `to_window` and a scale below
    // 1, the window's (0), with nothing more to copy to show it.
    std::uint32_t finish(bool to_window);
    // The GL name of the renderer's frame buffer (the picture at full size
    // once finished there).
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
    float scale_ = 1.0f;
    int width_ = 0, height_ = 0;
};

}  // namespace platform
