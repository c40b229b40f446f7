/*
 * Registers the agent with the scene's NavigationSystem, if there is one, while it is active.
 * Activation raises target_changed again, so a kept target counts as new; deactivation also clears
 * the velocity and mesh state.
 */
#include "platform/navigation/nav_agent.h"

#include "platform/navigation/navigation_system.h"
#include "platform/core/scene.h"

namespace platform {

void NavAgent::set_target(ObjectRef target) {
    target_ = target;
    target_changed = true;
}

void NavAgent::on_activated() {
    target_changed = true;
    if (auto* nav = scene().system<NavigationSystem>()) nav->add_agent(*this);
}

void NavAgent::on_deactivated() {
    if (auto* nav = scene().system<NavigationSystem>()) nav->remove_agent(*this);
    velocity_ = {};
    on_mesh_ = false;
}

void NavAgent::on_destroyed() {
    if (auto* nav = scene().system<NavigationSystem>()) nav->remove_agent(*this);
}

}  // namespace platform
