/*
 * Sorts a device into one of two GPU kinds, which then selects a preset table row and the scene
 * scale's bounds. The functions share only constant tables, so call order is free.
 */
#include "platform/render/device_budget.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// By level: the software GPU's, then the hardware GPU's (device_budget.h).
constexpr QualityPreset kSoftware[3] = {
    {512, 1, 1, false, false, 70.0f, 24.0f},
    {512, 1, 1, false, true, 140.0f, 30.0f},
    {512, 4, 1, false, true, 260.0f, 36.0f},
};
constexpr QualityPreset kHardware[3] = {
    {1024, 1, 1, false, false, 70.0f, 28.0f},
    {2048, 4, 1, true, true, 140.0f, 40.0f},
    {4096, 9, 4, false, true, 260.0f, 60.0f},
};

}  // namespace

GpuKind gpu_kind_of(const std::string& renderer_name) {
    std::string r = renderer_name;
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Substring match on the lowercased name, so "Google SwiftShader" matches; an empty or
    // unfamiliar name falls through to Hardware.
    for (const char* soft : {"llvmpipe", "softpipe", "swiftshader", "software", "swrast"})
        if (r.find(soft) != std::string::npos) return GpuKind::Software;
    return GpuKind::Hardware;
}

GpuKind gpu_kind_of(const DeviceFacts& device) {
    // A count of 0 means unknown and must not match, so the name decides; 4 cores give Software
    // whatever the name.
    if (device.cores > 0 && device.cores <= kFewCores) return GpuKind::Software;
    return gpu_kind_of(device.renderer);
}

QualityPreset quality_preset(int level, GpuKind gpu) {
    // Clamped while still signed: -1 becomes 0, where casting first would give a huge index.
    const auto i = static_cast<std::size_t>(std::clamp(level, 0, 2));
    return gpu == GpuKind::Software ? kSoftware[i] : kHardware[i];
}

RenderScaleRules render_scale_rules(GpuKind gpu) {
    RenderScaleRules r;
    if (gpu == GpuKind::Software) {
        // Scale applies to both axes, so 0.25 draws a sixteenth of the pixels.
        r.floor = 0.25f;
        r.start = 0.6f;
    } else {
        r.floor = 0.6f;
        r.start = 1.0f;
    }
    return r;
}

}  // namespace platform
