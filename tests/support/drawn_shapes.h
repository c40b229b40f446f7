// The shapes a scene draws, as the renderer sees them: every live
// MeshRenderer but the runners' humanoids, with its model matrix, for tests of
// what the cameras show and which shapes the picture keeps (view_clearance.h).
#pragma once

#include <vector>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_math.h"

namespace testing_support {

struct Drawn {
    const platform::SceneObject* object;
    const platform::MeshRenderer* mesh;
    platform::Mat4 model;
};

inline std::vector<Drawn> drawn_shapes(const platform::Scene& scene) {
    std::vector<Drawn> out;
    for (const auto& o : scene.objects()) {
        if (!o->live()) continue;
        if (const auto* mr = o->get<platform::MeshRenderer>(); mr && mr->shape != "humanoid")
            out.push_back({o.get(), mr, platform::Mat4::trs(o->position(), o->rotation(), o->lossy_scale())});
    }
    return out;
}

}  // namespace testing_support
