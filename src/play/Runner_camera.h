// The player camera's framing for the shape of the screen, on the object of
// the player's FollowCamera; it sets that camera's distance, height and
// look-ahead each frame, before the camera follows.
//
// Sideways (a screen at least as wide as it is tall) the camera keeps the
// framing the scene gives the FollowCamera. Upright the same lens shows less
// than half as much across, so at the scene's framing the runner fills the
// middle and the track ahead is a strip a few metres wide. There the camera
// rises and pulls back and looks further down the track instead: at
// `upright_aspect` (width over height; 390 x 844 is a phone held upright) and
// narrower it sits `upright_distance` behind the runner and `upright_height`
// above it and looks `upright_look_ahead` ahead of it, so the runner stands
// in the lower part of the picture, small, with the track ahead above it;
// between that and a square screen it moves in a straight line from one
// framing to the other. The lens itself is left alone: keeping the sideways
// width upright would take a vertical field of view near 130 degrees, which
// stretches the edges of the picture and shrinks the runner in the middle.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace platform {
class FollowCamera;
}

namespace play {

class Runner_camera : public platform::Component {
public:
    float upright_distance = 9.5f;    // m behind the runner, upright
    float upright_height = 6.5f;      // m above the runner's feet, upright
    float upright_look_ahead = 4.0f;  // m ahead of the runner's look point, upright
    float upright_aspect = 0.4621f;   // width over height from which the upright framing holds fully

    // How far the framing is from sideways (0) to upright (1) on a screen of
    // this width over height.
    float upright_share(float aspect) const;

    void on_created() override;
    void on_activated() override;
    void on_frame(float delta) override;

    static void describe(platform::Describer<Runner_camera>& d);

private:
    void frame_for_screen();

    platform::FollowCamera* follow_ = nullptr;
    // The scene's (sideways) framing of the FollowCamera.
    float distance_ = 0, height_ = 0, look_ahead_ = 0;
};

}  // namespace play
