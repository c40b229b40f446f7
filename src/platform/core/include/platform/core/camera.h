// A camera. The live camera with the highest depth draws the scene.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace platform {

class Camera : public Component {
public:
    float fov_deg = 60.0f;  // vertical field of view
    float near_m = 0.1f;
    float far_m = 500.0f;
    int depth = 0;

    static void describe(Describer<Camera>& d) {
        d.field("fov", &Camera::fov_deg);
        d.field("near", &Camera::near_m);
        d.field("far", &Camera::far_m);
        d.field("depth", &Camera::depth);
    }
};

class Scene;

// The live camera that draws the scene: the highest depth, the first made on a
// tie; nullptr when no camera is live.
const Camera* drawing_camera(const Scene& scene);

}  // namespace platform
