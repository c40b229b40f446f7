// Spins an obstacle about its own forward axis by `speed` degrees every frame
// tick. The step is per frame, not per second: the spin follows the frame rate
// and goes on while the game is paused (frame ticks still run then).
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace obstacles {

class rotatescr : public platform::Component {
public:
    float speed = 0;  // degrees per frame tick about the own forward (Z) axis

    void on_frame(float delta) override;

    static void describe(platform::Describer<rotatescr>& d);
};

}  // namespace obstacles
