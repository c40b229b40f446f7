/*
 * Collider state changes: set_enabled() bumps the shape version only on a real change,
 * clear_material() on every call.
 */
#include "platform/collider.h"

namespace platform {

void Collider::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    changed();
}

void Collider::clear_material() {
    has_material = false;
    changed();
}

void Collider::on_activated() {}
void Collider::on_deactivated() {}
void Collider::on_destroyed() {}

}  // namespace platform
