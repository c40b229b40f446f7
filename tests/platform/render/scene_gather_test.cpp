/*
 * Builds a small world of primitives around a camera and checks the draw list gathered from it.
 * Each Thing pairs what to place in the scene with what should come out. GatherScene turns the
 * first half into an object, and find looks the result up in the DrawList. The lookup goes by
 * centre position alone, so no two things in a scene may share one. The first test checks the
 * table entry by entry; the second gathers repeatedly with one SceneGatherer and looks for
 * anything carried over between frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/scene_gather.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Where a primitive centred on `centre` was listed: its colour batch (if
// any), its depth and colour there, and whether it casts a shadow.
struct Listed {
    // Optional because batch 0 is a real batch and could not also mean "not listed".
    std::optional<std::size_t> colour_batch;
    float depth = 0;
    float alpha = -1;
    bool caster = false;
};

// Elements 12 to 14 of the column-major model matrix are its translation, which size does not
// affect.
bool centred_on(const DrawInstance& in, const Vec3& c) {
    return std::fabs(in.model[12] - c.x) < 1e-4f && std::fabs(in.model[13] - c.y) < 1e-4f &&
           std::fabs(in.model[14] - c.z) < 1e-4f;
}

// Searches every batch, not just the expected one, so a primitive listed in the wrong batch or in
// two is noticed. The checks here do not stop the search; after a duplicate, the last one found is
// returned.
Listed find(const DrawList& list, const Vec3& centre) {
    Listed l;
    for (std::size_t b = 0; b < kDrawBatches; ++b) {
        for (const ColourDraw& d : list.colour[b]) {
            if (!centred_on(d.instance, centre)) continue;
            EXPECT_FALSE(l.colour_batch) << "listed twice in colour";
            l.colour_batch = b;
            l.depth = d.depth;
            l.alpha = d.instance.color[3];
        }
        for (const DrawInstance& in : list.casters[b]) {
            if (!centred_on(in, centre)) continue;
            EXPECT_FALSE(l.caster) << "listed twice as a caster";
            // Relies on draw_batch giving low detail the odd numbers; a renumbering there must be
            // followed here.
            EXPECT_EQ(b % 2, 1u) << "casters are low detail";
            l.caster = true;
        }
    }
    return l;
}

// Filled by position in the tables, so a field added or moved in the middle shifts the values of
// every entry. GatherScene::add reads the fields down to active; the rest are expectations.
struct Thing {
    const char* name;
    const char* shape;
    Vec3 at;
    float size;
    bool emissive = false;
    bool casts = true;
    float opacity = 1;
    const char* pattern = "";
    bool active = true;
    // What the camera at the origin looking along +Z and the sun list.
    std::optional<std::size_t> colour_batch;
    // Compared with the instance's color[3], which is not the opacity itself: the box of opacity
    // 0.5 expects 0.4, and a plain opaque one 0.
    float alpha = 0;
    bool caster = false;
};

struct GatherScene {
    TestWorld w;
    Camera* camera = nullptr;

    GatherScene() {
        SceneObject& cam = w.object("Camera");  // at the origin, looking along +Z
        camera = &w.add<Camera>(cam);
        w.build(cam);
    }
    // The active flag is set before build, so an inactive thing is already inactive when it is
    // built.
    void add(const Thing& t) {
        SceneObject& o = w.object(t.name);
        o.set_position(t.at);
        MeshRenderer& mr = w.add<MeshRenderer>(o);
        mr.shape = t.shape;
        mr.size = {t.size, t.size, t.size};
        mr.emissive = t.emissive;
        mr.cast_shadows = t.casts;
        mr.opacity = t.opacity;
        mr.pattern = t.pattern;
        o.set_active(t.active);
        w.build(o);
    }
};

const std::size_t kBoxFull = draw_batch(PrimitiveMesh::Box, MeshDetail::Full);
const std::size_t kBoxLow = draw_batch(PrimitiveMesh::Box, MeshDetail::Low);
const std::size_t kSphereFull = draw_batch(PrimitiveMesh::Sphere, MeshDetail::Full);

// A 260 m view, shadows to 60 m on a 4096-texel map (a texel of about
// 1.5 cm; the high preset of a hardware GPU), so the shadow box is 60 m
// across centred 24 m ahead of the camera.
const GatherSettings kHigh{260, 60, 4096};

// What a camera at the origin looking along +Z lists, made out of depth order.
const std::vector<Thing> kThings = {
    {"checks", "box", {3, 2, 15}, 1, false, true, 1, "checks", true, kBoxFull, 0.16f, true},
    {"near box", "box", {0, 0, 5}, 1, false, true, 1, "", true, kBoxFull, 0.0f, true},
    {"glowing: no shadow", "box", {2, 0, 8}, 1, true, true, 1, "", true, kBoxFull, 0.6f, false},
    {"shadow switched off", "box", {-2, 0, 9}, 1, false, false, 1, "", true, kBoxFull, 0.0f, false},
    {"see-through wins over its stripes", "box", {0, -2, 12}, 1, false, true, 0.5f, "stripes", true, kBoxFull, 0.4f,
     true},
    {"a ball", "sphere", {-3, 0, 10}, 1, false, true, 1, "", true, kSphereFull, 0.0f, true},
    {"small and far: low detail", "box", {0, 0, 30}, 0.5f, false, true, 1, "", true, kBoxLow, 0.0f, true},
    {"behind the camera: only its shadow", "box", {0, 0, -3}, 1, false, true, 1, "", true, std::nullopt, 0, true},
    {"under a pixel and a texel: nowhere", "box", {0, 1, 10}, 0.001f, false, true, 1, "", true, std::nullopt, 0,
     false},
    {"past the view distance", "box", {0, 0, 300}, 10, false, true, 1, "", true, std::nullopt, 0, false},
    {"inactive", "box", {1, 0, 6}, 1, false, true, 1, "", false, std::nullopt, 0, false},
};

TEST(SceneGather, ListsWhatTheCameraSeesAndWhatCastsIntoTheShadowBox) {
    GatherScene s;
    // The box at 300 m has its near face at 295 m: within these 500 m but past the 260 m of kHigh,
    // so it is missing only if the shorter distance is applied.
    s.camera->far_m = 500;  // past the draw distance, which wins
    for (const Thing& t : kThings) s.add(t);
    SceneGatherer gatherer;
    DrawList list;
    gatherer.gather(*s.w.scene, kWidth, kHeight, kHigh, list);

    EXPECT_TRUE(list.view.camera);
    EXPECT_EQ(list.view.far_m, 260.0f);
    // 60 / 4096 is about 0.0146 m, far more than the 0.001 m box that must cast nothing.
    EXPECT_NEAR(list.shadow.texel_m, 60.0f / 4096.0f, 1e-6f);
    EXPECT_NEAR(length(list.shadow.sun_dir), 1.0f, 1e-5f);
    EXPECT_GT(list.shadow.sun_dir.y, 0.5f) << "the sun stands high";
    int in_colour = 0;
    for (const Thing& t : kThings) {
        SCOPED_TRACE(t.name);
        const Listed l = find(list, t.at);
        // Two empty optionals compare equal, so this also covers the things that must not be
        // listed.
        EXPECT_EQ(l.colour_batch, t.colour_batch);
        EXPECT_EQ(l.caster, t.caster);
        // A mismatch has been reported above; depth and alpha mean something only where a listing
        // was both expected and found.
        if (!t.colour_batch || !l.colour_batch) continue;
        ++in_colour;
        EXPECT_NEAR(l.alpha, t.alpha, 1e-6f);
        // Depth is measured along the view axis, not as distance: the checks box at (3, 2, 15)
        // expects 15, although it is about 15.4 m away.
        EXPECT_NEAR(l.depth, t.at.z, 1e-4f) << "metres along the view";
    }
    // Seven of the eleven things are seen. find looks only at known positions, so these totals
    // catch an extra instance anywhere else.
    EXPECT_EQ(list.instances, in_colour);
    EXPECT_EQ(list.objects, in_colour);
    // The full-detail boxes are added at depths 15, 5, 8, 9 and 12, so a list left in scene order
    // fails here.
    for (const auto& batch : list.colour)
        EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end(),
                                   [](const ColourDraw& a, const ColourDraw& b) { return a.depth < b.depth; }))
            << "each batch is listed near to far";
    // The see-through and the glowing box share this batch with the plain ones.
    EXPECT_EQ(list.colour[kBoxFull].size(), 5u);
}

TEST(SceneGather, EachFrameStartsAfreshAndWithoutACameraNothingIsListed) {
    GatherScene s;
    for (const Thing& t : kThings) s.add(t);
    // Only its log line is checked; the expected values given here are not read.
    s.add({"odd shape", "teapot", {0, 0, 7}, 1, false, true, 1, "", true, std::nullopt, 0, false});
    SceneGatherer gatherer;
    DrawList first, list;
    const GatherSettings low{70, 28, 1024};
    gatherer.gather(*s.w.scene, kWidth, kHeight, low, first);
    // Same gatherer, but another list: a difference from the first can only come from what the
    // gatherer kept.
    gatherer.gather(*s.w.scene, kWidth, kHeight, low, list);
    EXPECT_GT(list.instances, 0);
    EXPECT_EQ(list.instances, first.instances);
    EXPECT_EQ(list.objects, first.objects);
    for (std::size_t b = 0; b < kDrawBatches; ++b) {
        EXPECT_EQ(list.colour[b].size(), first.colour[b].size()) << "batch " << b;
        EXPECT_EQ(list.casters[b].size(), first.casters[b].size()) << "batch " << b;
    }
    const auto& lines = s.w.log.lines();
    // Counted after two gathers, so a report repeated each frame would give 2.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("unknown shape 'teapot'") != std::string::npos; }),
              1)
        << "an unknown shape is reported once";

    s.camera->object().set_active(false);
    // Reuses the list filled above, so gather has to empty it even when there is no camera,
    // casters included.
    gatherer.gather(*s.w.scene, kWidth, kHeight, low, list);
    EXPECT_FALSE(list.view.camera);
    EXPECT_EQ(list.instances, 0);
    EXPECT_EQ(list.objects, 0);
    EXPECT_FALSE(list.any_caster());
    for (const auto& batch : list.colour) EXPECT_TRUE(batch.empty());
}

}  // namespace
