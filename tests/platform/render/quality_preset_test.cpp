#include <gtest/gtest.h>

#include <string>

#include "platform/render/device_budget.h"

using namespace platform;

namespace {

TEST(GpuKind, SoftwareRenderersAreKnownByTheirNames) {
    const struct {
        const char* renderer;
        GpuKind kind;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", GpuKind::Software},
        {"softpipe", GpuKind::Software},
        {"Google SwiftShader", GpuKind::Software},
        {"Mesa Software Rasterizer", GpuKind::Software},
        {"Mali-G52", GpuKind::Hardware},
        {"Adreno (TM) 610", GpuKind::Hardware},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", GpuKind::Hardware},
        {"", GpuKind::Hardware},
    };
    for (const auto& c : cases) EXPECT_EQ(gpu_kind_of(c.renderer), c.kind) << c.renderer;
}

// Each level asks at least as much as the one below it, in every figure that
// costs; where every pixel is paid for (software) nothing multisamples (nor
// smooths: the stretched scene's filtering softens its edges).
TEST(QualityPresets, LevelsRiseInCostAndSoftwareNeverMultisamples) {
    for (GpuKind gpu : {GpuKind::Software, GpuKind::Hardware}) {
        SCOPED_TRACE(gpu == GpuKind::Software ? "software" : "hardware");
        for (int level = 1; level <= 2; ++level) {
            const QualityPreset lo = quality_preset(level - 1, gpu), hi = quality_preset(level, gpu);
            EXPECT_GE(hi.shadow_map_px, lo.shadow_map_px);
            EXPECT_GE(hi.shadow_taps, lo.shadow_taps);
            EXPECT_GT(hi.draw_distance_m, lo.draw_distance_m);
            EXPECT_GT(hi.shadow_distance_m, lo.shadow_distance_m);
            EXPECT_GE(hi.msaa_samples + hi.smoothing, lo.msaa_samples + lo.smoothing);
        }
        for (int level = 0; level <= 2; ++level) {
            const QualityPreset q = quality_preset(level, gpu);
            EXPECT_TRUE(q.shadow_taps == 1 || q.shadow_taps == 4 || q.shadow_taps == 9);
            EXPECT_FALSE(q.smoothing && q.msaa_samples > 1);  // one way of smoothing edges at a time
            EXPECT_LE(q.shadow_distance_m, q.draw_distance_m);
            if (gpu == GpuKind::Software) {
                EXPECT_EQ(q.msaa_samples, 1);
            }
            EXPECT_LE(quality_preset(level, GpuKind::Software).shadow_map_px, quality_preset(level, GpuKind::Hardware).shadow_map_px);
        }
    }
    EXPECT_FALSE(quality_preset(2, GpuKind::Software).smoothing);
    EXPECT_GT(quality_preset(2, GpuKind::Hardware).msaa_samples, 1);
    // Out-of-range levels are the nearest preset.
    EXPECT_EQ(quality_preset(-3, GpuKind::Software).shadow_map_px, quality_preset(0, GpuKind::Software).shadow_map_px);
    EXPECT_EQ(quality_preset(7, GpuKind::Hardware).msaa_samples, quality_preset(2, GpuKind::Hardware).msaa_samples);
}

}  // namespace
