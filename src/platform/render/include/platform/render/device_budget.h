// What a frame may cost on the device at hand: the rules, in one place, that
// price the quality presets and the scene's resolution from what the device
// says of itself (its GPU's name, its processor count).
//
// A software renderer (and a low-end phone's GPU) pays for every pixel and
// every sample: multisampling multiplies the fill cost, a big shadow map the
// shadow pass, each filtered shadow read and the edge-smoothing pass every
// pixel's cost. There the presets read the shadow map fewer times, smooth no
// edges (the stretched scene's filtering softens them), keep shadows near and
// the shadow map small, and the scene's scale may go lower. A hardware GPU
// multisamples at high cheaply.
//
//              shadow map       shadow taps  shine  edges                 view   shadows to
//              software / GPU   sw / GPU            software / GPU               sw / GPU
//   0 low       512 / 1024      1 / 1        no     none / none           70 m   24 / 28 m
//   1 medium    512 / 2048      1 / 4        yes    none / smoothing      140 m  30 / 40 m
//   2 high      512 / 4096      4 / 9        yes    none / 4x MSAA        260 m  36 / 60 m
//
//   scene scale   software: 0.25 .. 1, starting at 0.6    GPU: 0.6 .. 1, starting at 1
//
// The view distance is the far plane (if the camera's is farther) and the end
// of the fog. Taps are filtered shadow-map reads per pixel (softer shadow
// edges); shine is the specular highlight and rim light. Shadows end at the
// shadow distance (faded out over its last tenth).
#pragma once

#include <string>

#include "platform/render/render_scale.h"

namespace platform {

// What a device says of itself.
struct DeviceFacts {
    std::string renderer;  // GL_RENDERER (in a page, the unmasked one when the browser tells it)
    int cores = 0;         // logical processors (navigator.hardwareConcurrency); 0: not known
};

// Software: Mesa's llvmpipe or softpipe, SwiftShader, anything that names
// itself software; and a device of few cores (kFewCores or fewer), whose GPU
// is a low-end phone's whatever it is called.
enum class GpuKind { Software, Hardware };
inline constexpr int kFewCores = 4;
GpuKind gpu_kind_of(const std::string& renderer_name);  // from the name alone
GpuKind gpu_kind_of(const DeviceFacts& device);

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

// The scene's scale rules for this kind of GPU (render_scale.h).
RenderScaleRules render_scale_rules(GpuKind gpu);

}  // namespace platform
