// Moves a block back and forth between two world points, crossing one way in
// 1 / speed seconds of game clock. All three coordinates are driven, so the
// placed position is replaced on the first frame. cubes2Script1 is the same
// component under a second name; a block carries one or the other.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace obstacles {

class cubes2Script : public platform::Component {
public:
    platform::Vec3 pos1{-4, 0, 0};  // one end of the path, world position
    platform::Vec3 pos2{4, 0, 0};   // other end, world position
    float speed = 0;                // one-way traversals per second; 0 keeps it at pos1

    void on_frame(float delta) override;

    static void describe(platform::Describer<cubes2Script>& d);
};

}  // namespace obstacles
