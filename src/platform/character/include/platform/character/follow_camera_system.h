// Runs every live FollowCamera in the late update of the frame (after the
// frame ticks, routines and timed calls), in the order they became live.
#pragma once

#include <vector>

#include "platform/core/refs.h"
#include "platform/core/scene.h"

namespace platform {

class FollowCamera;

class FollowCameraSystem : public SceneSystem {
public:
    void late_update(Scene& scene, float dt) override;
    void add(FollowCamera& camera);
    void remove(FollowCamera& camera);

private:
    std::vector<Ref<FollowCamera>> cameras_;
};

}  // namespace platform
