/*
 * Holds the registered cameras in order of registration and passes the frame's delta to the live
 * ones; remove() also drops entries whose reference has become empty.
 */
#include "platform/character/follow_camera_system.h"

#include <algorithm>

#include "platform/character/follow_camera.h"

namespace platform {

void FollowCameraSystem::add(FollowCamera& camera) {
    // A duplicate entry would run follow() twice a frame, doubling the yaw step.
    for (auto& c : cameras_)
        if (c.get() == &camera) return;
    cameras_.emplace_back(&camera);
}

void FollowCameraSystem::remove(FollowCamera& camera) {
    cameras_.erase(std::remove_if(cameras_.begin(), cameras_.end(),
                                  [&](const Ref<FollowCamera>& c) { return !c || c.get() == &camera; }),
                   cameras_.end());
}

void FollowCameraSystem::late_update(Scene&, float dt) {
    // By index: a camera may switch another off while following.
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        FollowCamera* c = cameras_[i].get();
        if (c && c->live()) c->follow(dt);
    }
}

}  // namespace platform
