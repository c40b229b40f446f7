#include <gtest/gtest.h>

#include "platform/render/device_budget.h"

using namespace platform;

namespace {

// What the device says of itself decides the prices: a software renderer's
// name, or few processors whatever the GPU is called.
TEST(DeviceBudget, SoftwareIsKnownByItsNameOrByFewCores) {
    const struct {
        const char* renderer;
        int cores;
        GpuKind kind;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 0, GpuKind::Software},
        {"softpipe", 16, GpuKind::Software},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", 15,
         GpuKind::Software},
        {"Google SwiftShader", 8, GpuKind::Software},
        {"Mesa Software Rasterizer", 0, GpuKind::Software},
        {"WebKit WebGL", 2, GpuKind::Software},   // a page's generic name on a two-core phone
        {"Mali-G52", 4, GpuKind::Software},       // four cores: a low-end phone
        {"Mali-G52", 8, GpuKind::Hardware},
        {"Adreno (TM) 610", 0, GpuKind::Hardware},  // cores not known
        {"WebKit WebGL", 8, GpuKind::Hardware},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 12, GpuKind::Hardware},
        {"", 0, GpuKind::Hardware},
    };
    for (const auto& c : cases) EXPECT_EQ(gpu_kind_of(DeviceFacts{c.renderer, c.cores}), c.kind) << c.renderer << ", " << c.cores;
}

// Where every pixel is paid for, each preset costs less per pixel than the
// same level on a GPU, and the scene may go lower: the level a fresh install
// draws (high) reads four shadow taps, smooths no edges and keeps its shadows
// nearer; the levels still rise in cost.
TEST(DeviceBudget, SoftwarePresetsAndScaleArePricedForFill) {
    for (int level = 0; level <= 2; ++level) {
        SCOPED_TRACE(level);
        const QualityPreset sw = quality_preset(level, GpuKind::Software), gpu = quality_preset(level, GpuKind::Hardware);
        EXPECT_LE(sw.shadow_taps, gpu.shadow_taps);
        EXPECT_LE(sw.shadow_distance_m, gpu.shadow_distance_m);
        EXPECT_LE(sw.shadow_map_px, 512);  // the shadow pass costs whatever the scene's scale
        EXPECT_FALSE(sw.smoothing);
        EXPECT_EQ(sw.msaa_samples, 1);
        EXPECT_EQ(sw.draw_distance_m, gpu.draw_distance_m);  // the same world is seen
    }
    const QualityPreset high = quality_preset(2, GpuKind::Software);
    EXPECT_EQ(high.shadow_taps, 4);
    EXPECT_TRUE(high.shine);
    EXPECT_GT(high.shadow_distance_m, quality_preset(1, GpuKind::Software).shadow_distance_m);

    const RenderScaleRules soft = render_scale_rules(GpuKind::Software), hard = render_scale_rules(GpuKind::Hardware);
    EXPECT_LT(soft.floor, hard.floor);
    EXPECT_LT(soft.start, hard.start);
    EXPECT_FLOAT_EQ(hard.start, 1.0f);
    for (const RenderScaleRules& r : {soft, hard}) {
        EXPECT_GT(r.floor, 0.0f);
        EXPECT_LE(r.floor, r.start);
        EXPECT_LE(r.start, 1.0f);
    }
}

}  // namespace
