// The scene renderer's front end: it walks a scene and lists what one frame
// draws. It knows no graphics library; the back end (the gpu's
// GlSceneRenderer) only issues GL calls from the list, and neither knows the
// other's insides.
//
// What a frame holds: the view of the drawing camera (see camera.h; without a
// live camera nothing is listed and only the sky's horizon colour is drawn),
// the sun's shadow box, and the instances of every primitive to draw, in
// batches of one mesh at one detail:
//   - colour: each primitive of an object inside the view, unless it is under
//     a pixel across (kCullPixels) or its object blocks the view
//     (view_clearance.h). Small ones (under kLowDetailPixels across) use the
//     low-detail mesh. Each batch is sorted near to far along the view.
//   - casters: each primitive of a shadow-casting object (not emissive,
//     cast_shadows on) inside the shadow box and at least a shadow texel
//     across, always at low detail. Particles cast no shadow.
// A limp ragdoll is listed from its falling bodies, not its standing figure;
// a humanoid is posed by its Animator.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/render_math.h"
#include "platform/render/render_primitives.h"

namespace platform {

class Scene;

// What a frame may show: the limits of the renderer's quality preset.
struct GatherSettings {
    float draw_distance_m = 260;   // the far plane at most
    float shadow_distance_m = 60;  // the shadow box reaches this far ahead of the camera
    int shadow_map_px = 4096;      // texels across the shadow map
};

// Primitives smaller than this on screen (pixels across) use the low-detail
// mesh; below kCullPixels they are not drawn at all.
constexpr float kLowDetailPixels = 40.0f;
constexpr float kCullPixels = 0.75f;
// A caster narrower than this many shadow texels leaves no shadow worth drawing.
constexpr float kMinCasterTexels = 1.0f;

// Batches: each primitive mesh at full and at low detail.
constexpr std::size_t kDrawBatches = static_cast<std::size_t>(PrimitiveMesh::Count) * 2;
constexpr std::size_t draw_batch(PrimitiveMesh mesh, MeshDetail detail) {
    return static_cast<std::size_t>(mesh) * 2 + (detail == MeshDetail::Low ? 1 : 0);
}

// One primitive as the shaders take it: its unit mesh placed by `model`
// (column-major, as Mat4) and its colour.
struct DrawInstance {
    float model[16];
    float color[4];  // rgb; a = 0.6 for emissive + 0.08 x the pattern's number (5: see-through)
};

struct ColourDraw {
    float depth;  // metres along the view from the eye to the primitive's centre
    DrawInstance instance;
};

// How the frame is seen.
struct FrameView {
    bool camera = false;  // a live camera looks; false: the list is empty
    Vec3 eye{0, 2, -10};
    Quat look{};
    float fov_deg = 60;   // clamped to 5..150
    float near_m = 0.1f;  // at least 0.01
    float far_m = 0;      // the camera's, within the draw distance
    Mat4 view_proj;
};

// The sun's shadow box: a square around the part of the view near the camera,
// as far as the shadow distance, its centre snapped to whole texels.
struct ShadowBox {
    Vec3 sun_dir{};   // unit, towards the sun
    Mat4 light_vp;    // world -> the shadow map's clip space
    float texel_m = 0;  // metres per shadow-map texel
};

struct DrawList {
    FrameView view;
    ShadowBox shadow;
    std::array<std::vector<ColourDraw>, kDrawBatches> colour;     // by draw_batch, near to far
    std::array<std::vector<DrawInstance>, kDrawBatches> casters;  // by draw_batch (low detail)
    int instances = 0;  // colour instances
    int objects = 0;    // objects with something in the colour lists (or a visible limp ragdoll)

    bool any_caster() const;
};

class SceneGatherer {
public:
    // Lists the frame of `scene` seen at width x height pixels (both > 0)
    // within `settings`. The lists of `out` are emptied first and keep their
    // storage from frame to frame. An unknown shape is reported once in the
    // scene's log.
    void gather(const Scene& scene, int width, int height, const GatherSettings& settings, DrawList& out);

private:
    std::vector<PrimitivePart> parts_;  // scratch
    std::vector<std::string> reported_shapes_;
};

}  // namespace platform
