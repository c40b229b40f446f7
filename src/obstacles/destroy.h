// A breakable piece: when the player's character enters its trigger volume it
// puts a copy of each piece template at its own world position (identity
// rotation, all at the same point, in array order) and removes its object.
// Anything not tagged "Player" is ignored. It breaks once.
#pragma once

#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace obstacles {

class destroy : public platform::Component {
public:
    std::vector<platform::ObjectRef> cubes;  // piece templates, copied in order; may be empty

    void on_trigger_enter(platform::SceneObject& other) override;

    static void describe(platform::Describer<destroy>& d);
};

}  // namespace obstacles
