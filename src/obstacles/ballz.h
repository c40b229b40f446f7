// Copies a ball template at a spawn point every so many frames. The counter
// `spawntime` grows by a fixed 0.01 per frame tick (not by the frame's
// duration), so the interval is about timebtwaves x 100 frames: it follows the
// frame rate and keeps counting while the game is paused. With timebtwaves 1
// the 32-bit counter stays just below 1 after 100 steps, so the first copy
// comes on the 101st frame. The counter is kept across deactivation.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace obstacles {

class ballz : public platform::Component {
public:
    platform::ObjectRef balls;  // the template to copy
    float spawntime = 0;        // frame counter in steps of 0.01
    float timebtwaves = 0;      // counter value at which a copy is made; <= 0: every frame
    platform::ObjectRef point;  // where copies appear (its world position, no rotation)

    void on_frame(float delta) override;

    static void describe(platform::Describer<ballz>& d);

private:
    bool warned_ = false;  // a missing template or point is reported once
};

}  // namespace obstacles
