/*
 * Sets a racer's speed anew at every physics step from its own speed, the course's pace and
 * whether it is stumbling. on_physics first runs down the timers, then looks for a strike, then
 * writes the speed, so a hit slows the racer in the same step. The stagger timer hands over to the
 * recovery timer, and a new stagger needs both at zero.
 */
#include "play/Racer_pace.h"

#include "obstacles/MovingObstacle.h"
#include "obstacles/lerpTest.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/navigation/nav_agent.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "play/fall_collider.h"
#include "play/fall_collider_Balls.h"
#include "play/fall_collider_capsule.h"
#include "play/saved_key_names.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;

void Racer_pace::describe(platform::Describer<Racer_pace>& d) {
    d.field("Course_pace", &Racer_pace::Course_pace);
    d.field("stagger_s", &Racer_pace::stagger_s);
    d.field("stagger_speed", &Racer_pace::stagger_speed);
    d.field("recover_s", &Racer_pace::recover_s);
    d.field("capsule_radius", &Racer_pace::capsule_radius);
    d.field("capsule_height", &Racer_pace::capsule_height);
}

void Racer_pace::on_created() {
    // Read once, before apply_speed first overwrites the agent's speed; reading it again later
    // would multiply the pace into itself. Without an agent it stays -1 and on_physics does
    // nothing.
    if (auto* agent = object().get<platform::NavAgent>()) own_speed_ = agent->speed;
}

void Racer_pace::on_activated() {
    stagger_left_ = 0;
    recover_left_ = 0;
}

void Racer_pace::stagger() {
    if (stagger_left_ > 0 || recover_left_ > 0) return;
    stagger_left_ = stagger_s;
    ++staggers_;
}

namespace {

// Whether the object moves by a rule of its own or its parents', or falls and rolls.
bool moves(const SceneObject& o) {
    if (const auto* rb = o.get<platform::RigidBody>(); rb && !rb->kinematic()) return true;
    // The walk starts at the object itself and goes up, so a part fixed to a sliding or swinging
    // parent counts as moving.
    for (const SceneObject* p = &o; p; p = p->parent())
        if (p->get<obstacles::MovingObstacle>() || p->get<obstacles::lerpTest>()) return true;
    return false;
}

bool strikes(const SceneObject& o) {
    // Both halves are needed: a hazard standing still does not strike, and neither does a rolling
    // body without one of these components.
    const bool hazard = o.get<fall_collider>() || o.get<fall_collider_Balls>() || o.get<fall_collider_capsule>() ||
                        o.get<obstacles::MovingObstacle>();
    return hazard && moves(o);
}

}  // namespace

bool Racer_pace::struck() const {
    platform::PhysicsWorld* world = platform::PhysicsWorld::of(scene());
    if (!world) return false;
    platform::QueryFilter filter;
    filter.ignore = &object();
    filter.hit_triggers = true;
    // The object's origin is at the feet, so the capsule's centre is raised by half its height:
    // 0.9 m for 1.8 m.
    const platform::Vec3 centre = object().position() + platform::Vec3{0, capsule_height * 0.5f, 0};
    for (const auto& hit : world->capsule_overlaps(centre, capsule_radius, capsule_height, filter))
        if (hit.object && strikes(*hit.object)) return true;
    return false;
}

void Racer_pace::apply_speed(platform::NavAgent& agent) const {
    const int course = saved_key(*this, saved::kCurrentLevel);
    float pace = own_speed_;
    // A course outside the array, or an entry of zero or less, leaves the racer's own speed. A
    // speed of 4 at 120 percent gives 4.8, and 0.72 while stumbling at 0.15.
    if (course >= 0 && course < static_cast<int>(Course_pace.size()) && Course_pace[static_cast<std::size_t>(course)] > 0)
        pace *= static_cast<float>(Course_pace[static_cast<std::size_t>(course)]) * 0.01f;
    agent.speed = staggered() ? pace * stagger_speed : pace;
}

void Racer_pace::on_physics(float delta) {
    auto* agent = object().get<platform::NavAgent>();
    if (!agent || own_speed_ < 0) return;
    if (stagger_left_ > 0) {
        stagger_left_ -= delta;
        if (stagger_left_ <= 0) {
            stagger_left_ = 0;
            // Recovery starts at its full length when the stagger runs out, and counts down from
            // the next step.
            recover_left_ = recover_s;
        }
    } else if (recover_left_ > 0) {
        recover_left_ = recover_left_ > delta ? recover_left_ - delta : 0;
    }
    // The overlap query comes last, so it is skipped for racers that are idle, stumbling or
    // recovering.
    if (agent->has_target() && stagger_left_ <= 0 && recover_left_ <= 0 && struck()) stagger();
    apply_speed(*agent);
}

}  // namespace play
