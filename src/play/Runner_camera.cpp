/*
 * Blends a FollowCamera between two framings by the screen's aspect and writes the result over the
 * camera's fields. on_created() has to run first: it finds the camera and keeps the scene's values
 * as one end of the blend. The share is worked out anew each frame, so a turned or resized screen
 * is followed.
 */
#include "play/Runner_camera.h"

#include <algorithm>

#include "platform/character/follow_camera.h"
#include "platform/core/field_checks.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "play/scene_wiring.h"

namespace play {

void Runner_camera::describe(platform::Describer<Runner_camera>& d) {
    d.field("upright_distance", &Runner_camera::upright_distance);
    d.field("upright_height", &Runner_camera::upright_height);
    d.field("upright_look_ahead", &Runner_camera::upright_look_ahead);
    d.field("upright_aspect", &Runner_camera::upright_aspect);
}

void Runner_camera::on_created() {
    const char* cls = "Runner_camera";
    platform::keep_at_least(*this, cls, "upright_distance", upright_distance, 0.0f);
    platform::keep_at_least(*this, cls, "upright_aspect", upright_aspect, 0.05f);
    // Capped below 1 so that upright_share() divides by about 0.01 or more, not by zero.
    upright_aspect = std::min(upright_aspect, 0.99f);
    follow_ = object().get<platform::FollowCamera>();
    if (!follow_) {
        report_wiring_fault(*this, "there is no FollowCamera on this object to frame");
        return;
    }
    distance_ = follow_->distance;
    height_ = follow_->height;
    look_ahead_ = follow_->look_ahead;
}

float Runner_camera::upright_share(float aspect) const {
    // With upright_aspect at 0.4621, an aspect of 0.73 gives 0.27 / 0.5379, about 0.5.
    return std::clamp((1.0f - aspect) / (1.0f - upright_aspect), 0.0f, 1.0f);
}

void Runner_camera::on_activated() { frame_for_screen(); }

void Runner_camera::on_frame(float) { frame_for_screen(); }

void Runner_camera::frame_for_screen() {
    if (!follow_) return;
    const platform::Display* display = services().display;
    const float t = upright_share(display ? display->aspect() : 1.0f);
    // Blending from the kept values, not the camera's current ones, stops each frame building on
    // the last one's output.
    follow_->distance = platform::lerp(distance_, upright_distance, t);
    follow_->height = platform::lerp(height_, upright_height, t);
    follow_->look_ahead = platform::lerp(look_ahead_, upright_look_ahead, t);
}

}  // namespace play
