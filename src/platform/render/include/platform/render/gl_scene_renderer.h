// Draws a scene's 3D content with OpenGL 3.3 core: every live MeshRenderer
// (lit primitives with one sun's shadow map), confetti of live
// ParticleEmitters and ragdoll limbs, under a sky gradient with distance fog,
// seen through the live Camera of highest depth (ties: the first created).
// Without a live camera only the sky is drawn.
//
// The picture ends in the renderer's own frame buffer (colour and depth at
// the drawable size); the window draws widgets on top of it, shows it and
// reads screenshots back from it. Needs a current GL context for everything
// but the constructor. No GL types appear here.
//
// Quality presets (set_quality):
//   0 low     shadow map 1024, one filtered shadow tap, no smoothing, 70 m
//   1 medium  shadow map 2048, 3x3 shadow taps, FXAA-like smoothing, 140 m
//   2 high    shadow map 4096, 3x3 shadow taps, 4x MSAA, 260 m
// The distance is the draw distance: the far plane (if the camera's is
// farther) and the end of the fog; objects beyond it are culled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/render_math.h"

namespace platform {

class Scene;
class DebugLog;

struct QualityPreset {
    int shadow_map_px;
    int shadow_taps;  // 1 or 9
    int msaa_samples; // 1: none
    bool smoothing;   // FXAA-like pass
    float draw_distance_m;
};
QualityPreset quality_preset(int level);

struct SceneDrawStats {
    int draw_calls = 0;
    int instances = 0;  // primitives drawn in the colour pass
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
    int width_ = 0, height_ = 0;
    Mat4 view_proj_;
};

}  // namespace platform
