// The start arch's banner, as the player's camera shows it from the course
// start until the runner has run under it, never lies under the race panel
// (the clock and place at the top corner), on every course, upright and
// sideways: the panel comes at the release, and the banner, seen over the
// intro, is taken down then.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "game/game.h"
#include "platform/core/camera.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_math.h"
#include "platform/runtime/engine.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/canvas_layout.h"
#include "play/Level_manager.h"

namespace {

using platform::Mat4;
using platform::Rect;
using platform::Screen;
using platform::Vec3;

// The screen box of a drawn box, clipped to the screen; none when no part
// of it is in front of the camera and on the screen.
std::optional<Rect> on_screen(const platform::Camera& cam, const platform::SceneObject& o, const Screen& s) {
    const auto* mesh = o.get<platform::MeshRenderer>();
    if (!mesh) return std::nullopt;
    const Mat4 model = Mat4::trs(o.position(), o.rotation(), o.lossy_scale());
    const Mat4 view = Mat4::view(cam.object().position(), cam.object().rotation());
    const Mat4 proj = Mat4::perspective(cam.fov_deg, s.w / s.h, cam.near_m, cam.far_m);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool any = false;
    for (int i = 0; i < 8; ++i) {
        const Vec3 local{(i & 1 ? 0.5f : -0.5f) * mesh->size.x, (i & 2 ? 0.5f : -0.5f) * mesh->size.y,
                         (i & 4 ? 0.5f : -0.5f) * mesh->size.z};
        const Vec3 eye_space = view.transform_point(model.transform_point(local));
        if (eye_space.z <= cam.near_m) continue;  // a corner behind the camera: the box leaves through the top
        const Vec3 ndc = proj.transform_point(eye_space);
        const float x = (ndc.x * 0.5f + 0.5f) * s.w, y = (0.5f - ndc.y * 0.5f) * s.h;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        any = true;
    }
    x0 = std::max(x0, 0.0f), y0 = std::max(y0, 0.0f), x1 = std::min(x1, s.w), y1 = std::min(y1, s.h);
    if (!any || x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool overlap(const Rect& a, const Rect& b) {
    return std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x) > 0.5f &&
           std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y) > 0.5f;
}

class StartBanner : public ::testing::TestWithParam<int> {};

TEST_P(StartBanner, NeverUnderTheRacePanelUprightOrSideways) {
    const int course = GetParam();
    for (const Screen screen : {Screen{390, 844, {}}, Screen{844, 390, {}}}) {
        const std::string shape = std::to_string(static_cast<int>(screen.w)) + "x" + std::to_string(static_cast<int>(screen.h));
        SCOPED_TRACE(shape);
        game::GameOptions o;
        o.seed = 1;
        game::Game g(o);
        g.engine().set_screen(screen);
        g.boot_to_gameplay();
        g.engine().keys().set("Current_player", 0);
        auto* lm = g.scene().find<play::Level_manager>();
        ASSERT_TRUE(lm);
        const std::string root = "Courses/Course_" + std::to_string(course);
        const platform::SceneObject* banner = g.scene().find_path(root + "/StartArch/Banner");
        ASSERT_TRUE(banner) << root << " has no start banner";
        int seen = 0;
        // Each sampled frame: the two boxes as the drawing camera shows them.
        auto check = [&](const std::string& when) {
            const platform::Camera* cam = platform::drawing_camera(g.scene());
            if (!cam || !banner->live()) return;
            const auto box = on_screen(*cam, *banner, screen);
            if (!box) return;
            ++seen;
            for (const auto& b : platform::layout_widgets(g.scene(), screen)) {
                if (b.object->path() != "UI/GamePlay/RaceInfo") continue;
                EXPECT_FALSE(overlap(*box, b.rect)) << when << ": the banner (" << box->x << ", " << box->y << ", " << box->w
                                                    << " x " << box->h << ") runs under the race panel (" << b.rect.x << ", "
                                                    << b.rect.y << ", " << b.rect.w << " x " << b.rect.h << ")";
            }
        };
        // The course start, before the fly-over: the player's camera shows the arch.
        lm->OnLevel_fun(course - 1);
        for (int frame = 0; frame < 50; frame += 5) {
            g.frames(5);
            check("before the fly-over, frame " + std::to_string(frame));
        }
        EXPECT_GT(seen, 0) << "the banner was never in view: the test saw nothing";
        // The release, and the runner holding the stick forward under the arch.
        lm->Skip_btn();
        for (int frame = 0; frame < 180; frame += 6) {
            g.engine().input().move_y = 1;
            g.frames(6);
            check("racing, frame " + std::to_string(frame));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Courses, StartBanner, ::testing::Range(1, 11),
                         [](const ::testing::TestParamInfo<int>& i) { return "Course_" + std::to_string(i.param); });

}  // namespace
