/*
 * Polls the back key to swap the main panel for the exit question; the application ends only
 * through quitgame, which describe registers by name and which hands the request to the host.
 */
#include "frontend/Application_quit.h"

#include "platform/services/debug_log.h"
#include "platform/core/host.h"
#include "platform/core/input.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace frontend {

void Application_quit::describe(platform::Describer<Application_quit>& d) {
    d.field("exit_pnl", &Application_quit::exit_pnl).require();
    d.field("main_pnl", &Application_quit::main_pnl).require();
    d.op("quitgame", &Application_quit::quitgame);
}

void Application_quit::on_frame(float) {
    const platform::Input* input = services().input;
    if (!input || !input->back_went_down()) return;
    if (exit_pnl) exit_pnl->set_active(true);
    if (main_pnl) main_pnl->set_active(false);
    // Either panel is switched even if the other is empty. With both empty, the log names only
    // exit_pnl.
    if ((!exit_pnl || !main_pnl) && services().log) {
        services().log->write("Application_quit on '" + object().path() + "': " +
                              (exit_pnl ? "main_pnl" : "exit_pnl") + " is empty");
    }
}

void Application_quit::quitgame() {
    if (auto* host = services().host) host->quit();
    else if (auto* log = services().log) log->write("Application_quit on '" + object().path() + "': no host to quit");
}

}  // namespace frontend
