// The splash scene's component: after Time_loadIS seconds of scaled time it
// starts loading the scene "GamePlay", which replaces the splash scene.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/routine.h"

namespace frontend {

class SplashManager : public platform::Component {
public:
    float Time_loadIS = 0;  // seconds of scaled time before "GamePlay" is loaded; default 0

    // Waits t seconds, then asks the host to load "GamePlay". With t of 0 or
    // less it asks at once, inside the call that starts it. Nothing watches the load.
    platform::Routine Load_Next_Scen(float t);

    // Starts "Load_Next_Scen" by name with Time_loadIS.
    void on_first_frame() override;

    static void describe(platform::Describer<SplashManager>& d);
};

}  // namespace frontend
