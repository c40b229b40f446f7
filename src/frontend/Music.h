// The one music object of the program: it survives scene loads and owns the
// switch of the saved "Muted" value (0 sound on, 1 all sound muted). It starts
// and stops no sound itself.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace frontend {

class Music : public platform::Component {
public:
    // The registered music object, for the whole program. Reads as empty once
    // that object has been destroyed.
    static platform::Ref<Music> Instance;

    // Flips the saved "Muted" value: 0 becomes 1, anything else 0.
    void ToggleSounds();

    // The first Music registers itself and survives scene loads; a later one
    // while that one exists destroys its own scene object (at the end of the frame).
    void on_created() override;

    static void describe(platform::Describer<Music>& d);
};

}  // namespace frontend
