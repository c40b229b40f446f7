// Turns the device's back key into an exit question, and quits on confirmation.
#pragma once

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace frontend {

class Application_quit : public platform::Component {
public:
    platform::ObjectRef exit_pnl;  // the exit question panel
    platform::ObjectRef main_pnl;  // the panel the exit question replaces

    // The exit panel's confirm button: quits the application.
    void quitgame();

    // When the back key went down this frame: exit_pnl on, then main_pnl off.
    // Pressing it again with the exit panel shown sets the same flags again.
    void on_frame(float delta) override;

    static void describe(platform::Describer<Application_quit>& d);
};

}  // namespace frontend
