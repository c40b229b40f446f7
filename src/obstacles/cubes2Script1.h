// Moves a block back and forth between two world points (see Shuttle.h);
// cubes2Script is the same component under a second name.
#pragma once

#include "obstacles/Shuttle.h"
#include "platform/core/class_info.h"

namespace obstacles {

class cubes2Script1 : public Shuttle {
public:
    static void describe(platform::Describer<cubes2Script1>& d) { describe_shuttle(d); }
};

}  // namespace obstacles
