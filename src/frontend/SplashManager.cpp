#include "frontend/SplashManager.h"

#include "platform/services/debug_log.h"
#include "platform/core/host.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace frontend {

void SplashManager::describe(platform::Describer<SplashManager>& d) {
    d.field("Time_loadIS", &SplashManager::Time_loadIS);
    d.routine("Load_Next_Scen", &SplashManager::Load_Next_Scen);
}

void SplashManager::on_first_frame() { start_routine("Load_Next_Scen", Time_loadIS); }

platform::Routine SplashManager::Load_Next_Scen(float t) {
    // The engine's wait of 0 lasts until the next frame; no delay means no wait.
    if (t > 0) co_await platform::wait_seconds(t);
    if (auto* host = services().host) host->load_scene("GamePlay");
    else if (auto* log = services().log) log->write("SplashManager on '" + object().path() + "': no host to load \"GamePlay\"");
}

}  // namespace frontend
