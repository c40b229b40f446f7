/*
 * Raises target_changed on each activation and set_target, even for the same target.
 */
#include "platform/nav_agent.h"

namespace platform {

void NavAgent::set_target(ObjectRef target) {
    target_ = target;
    target_changed = true;
}
void NavAgent::on_activated() { target_changed = true; }
void NavAgent::on_deactivated() {}

}  // namespace platform
