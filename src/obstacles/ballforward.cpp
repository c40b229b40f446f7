/*
 * Drives a rigid body through a handle taken on the first frame. The frame ticks and the mass
 * routine both go through that handle and do nothing while it is empty.
 */
#include "obstacles/ballforward.h"

#include "platform/services/debug_log.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace obstacles {

namespace {
constexpr platform::Vec3 kBack{0, 0, -1};
}

void ballforward::describe(platform::Describer<ballforward>& d) {
    d.field("rb", &ballforward::rb);
    d.field("speed", &ballforward::speed);
    d.field("speed2", &ballforward::speed2);
    d.routine("mass", &ballforward::mass);
}

void ballforward::on_first_frame() {
    // Replaces whatever the scene put in the field, so the pushes act on this object's own body.
    rb = object().get<platform::RigidBody>();
    if (!rb) {
        if (services().log)
            services().log->write("ballforward on '" + object().path() +
                                  "': no RigidBody on the object (field rb); the ball is not pushed");
        return;
    }
    rb->add_force(kBack * speed2);
}

void ballforward::on_frame(float delta) {
    // The handle is resolved on every tick because the body can go after the first frame. With
    // speed 600 and a 0.02 s frame the force is 12.
    if (platform::RigidBody* body = rb.get()) body->add_force(kBack * speed * delta);
}

platform::Routine ballforward::mass() {
    // The mass set after the wait is a fixed 1, not the value the body had before this line.
    if (platform::RigidBody* body = rb.get()) body->set_mass(0.1f);
    co_await platform::wait_seconds(0.5f);
    // The body may have gone in the meantime; the handle then reads empty.
    if (platform::RigidBody* body = rb.get()) body->set_mass(1.0f);
}

}  // namespace obstacles
