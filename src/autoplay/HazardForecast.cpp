#include "autoplay/HazardForecast.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "autoplay/geometry.h"
#include "obstacles/MovingObstacle.h"
#include "obstacles/ballforward.h"
#include "obstacles/ballz.h"
#include "obstacles/leve_spawner.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/services/saved_keys.h"
#include "play/Level_manager.h"
#include "play/fall_collider.h"
#include "play/fall_collider_Balls.h"
#include "play/fall_collider_capsule.h"
#include "play/saved_key_names.h"

namespace autoplay {

using platform::ObjectRef;
using platform::Quat;
using platform::SceneObject;
using platform::Vec3;

namespace {

// How an obstacle's mover moves.
enum Motion {
    kStill = 0,   // not driven by anything known: its observed velocity is used
    kBody,        // a dynamic rigid body: its velocity
    kForecast,    // a moving obstacle: its own forecast
    kLaunch,      // the next balls of a ballz launcher, from its point
    kDrop,        // the next capsules of the course's spawner, falling from its points
};

constexpr float kDropWatch = 1.5f;    // s a new capsule is watched as falling, before it is a body
constexpr float kLaunchWatch = 0.8f;  // s a new ball is watched as launched, before it is a body

// Room left for rounding when a test rejects an obstacle before `hits` works
// out its nearest point: far more than the float error of that point.
constexpr float kSlack = 1e-3f;

bool hazard_marked(const SceneObject& o) {
    return o.get<play::fall_collider>() || o.get<play::fall_collider_Balls>() || o.get<play::fall_collider_capsule>();
}

// The running course's root (Level_manager's entry for "Current_Level").
SceneObject* course_root(const platform::Scene& scene) {
    const int course = scene.services().keys ? scene.services().keys->get(play::saved::kCurrentLevel.name, 0) : 0;
    auto* lm = scene.find<play::Level_manager>();
    if (!lm || course < 0 || course >= static_cast<int>(lm->Levels.size())) return nullptr;
    return lm->Levels[static_cast<std::size_t>(course)].get();
}

// Half extents of the world-axis box that holds a box of half extents `h`
// turned by `q` (a unit quaternion), from its rotation matrix.
Vec3 turned_box_extent(const Quat& q, const Vec3& h) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const float m00 = 1 - 2 * (yy + zz), m01 = 2 * (xy - wz), m02 = 2 * (xz + wy);
    const float m10 = 2 * (xy + wz), m11 = 1 - 2 * (xx + zz), m12 = 2 * (yz - wx);
    const float m20 = 2 * (xz - wy), m21 = 2 * (yz + wx), m22 = 1 - 2 * (xx + yy);
    return {std::fabs(m00) * h.x + std::fabs(m01) * h.y + std::fabs(m02) * h.z,
            std::fabs(m10) * h.x + std::fabs(m11) * h.y + std::fabs(m12) * h.z,
            std::fabs(m20) * h.x + std::fabs(m21) * h.y + std::fabs(m22) * h.z};
}

}  // namespace

bool HazardForecast::is_character(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        if (p->has_tag("Player") || p->has_tag("Racer")) return true;
    }
    return false;
}

bool HazardForecast::is_obstacle(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        if (p->get<platform::RigidBody>() || p->get<obstacles::MovingObstacle>() || hazard_marked(*p)) return true;
    }
    return false;
}

void HazardForecast::watch_drops(const platform::Scene& scene) {
    // The spawner on the course's root drops a capsule 5 s after it starts
    // and every 5 s after; its start and its drops are seen from here.
    obstacles::leve_spawner* spawner = nullptr;
    if (SceneObject* root = course_root(scene)) spawner = root->live() ? root->get<obstacles::leve_spawner>() : nullptr;
    const float now = scene.clock().time;
    if (!spawner) {
        drop_spawner_ = ObjectRef();
        return;
    }
    if (drop_spawner_.get() != &spawner->object()) {
        drop_spawner_ = ObjectRef(&spawner->object());
        drop_since_ = now;
        last_drop_ = -1;
    }
    const SceneObject* points[2] = {};
    int n = 0;
    for (std::size_t i = 1; i < spawner->Spawn_point.size() && i < 3; ++i)
        if (const SceneObject* p = spawner->Spawn_point[i].get()) points[n++] = p;
    // Capsules newer than the last one seen at a drop point: the scene keeps
    // its objects in the order they were made, so only its newest end is read.
    std::uint64_t newest = drop_id_;
    const auto& objects = scene.objects();
    for (auto it = objects.rbegin(); it != objects.rend() && (*it)->id() > drop_id_; ++it) {
        const SceneObject* o = it->get();
        if (!o->live() || !o->has_tag("Capsule")) continue;
        for (int i = 0; i < n; ++i) {
            const Vec3 d = o->position() - points[i]->position();
            if (flat_length(d) < 1.0f && std::fabs(d.y) < 1.0f) newest = std::max(newest, o->id());
        }
    }
    if (newest != drop_id_) {
        drop_id_ = newest;
        last_drop_ = now;
    }
}

float HazardForecast::next_drop(const platform::Scene& scene) const {
    if (!drop_spawner_) return -1;
    const float now = scene.clock().time;
    const float period = obstacles::leve_spawner::kPeriod_s;
    float next = last_drop_ >= 0 ? last_drop_ + period : drop_since_ + obstacles::leve_spawner::kFirstDelay_s;
    while (next < now - kDropWatch) next += period;
    return next;
}

void HazardForecast::collect(const platform::Scene& scene, const Vec3& around) {
    probe_count_.clear();  // nothing is foreseen of the new list until `predict`
    std::vector<Hazard> found;
    collect_drops(around, found);
    // What each object carries, as far as hazards go.
    KindsById seen;
    for (const auto& holder : scene.objects()) {
        SceneObject& o = *holder;
        if (!o.live() || is_character(o)) continue;
        collect_object(scene, o, around, seen, found);
    }
    hazards_ = std::move(found);
    kinds_ = std::move(seen);
}

void HazardForecast::collect_drops(const Vec3& around, std::vector<Hazard>& found) const {
    // The capsules the course's spawner is about to drop, at each of its points.
    auto* spawner = drop_spawner_ ? drop_spawner_->get<obstacles::leve_spawner>() : nullptr;
    if (!spawner) return;
    const SceneObject* capsule = spawner->Spawn_obj.get();
    for (std::size_t i = 1; capsule && i < spawner->Spawn_point.size() && i < 3; ++i) {
        SceneObject* point = spawner->Spawn_point[i].get();
        if (!point || flat_length(point->position() - around) > kRange) continue;
        for (const auto& comp : capsule->components()) {
            const auto* c = dynamic_cast<const platform::Collider*>(comp.get());
            Hazard h;
            if (!c || c->is_trigger || !ObstacleShape::of(*c, *capsule, h.shape)) continue;
            h.reach = h.shape.reach();
            h.object = ObjectRef(point);
            h.mover = ObjectRef(point);
            h.motion = kDrop;
            found.push_back(std::move(h));
            break;
        }
    }
}

const HazardForecast::Kinds& HazardForecast::kinds_of(const SceneObject& o, KindsById& seen) const {
    if (auto it = seen.find(o.id()); it != seen.end()) return it->second;
    const auto& components = o.components();
    auto it = kinds_.find(o.id());
    // An object's components are only ever added to: the same count, the same components.
    if (it == kinds_.end() || it->second.components != components.size()) {
        Kinds k;
        k.components = components.size();
        k.box = o.get<play::fall_collider>() != nullptr;
        k.solid = o.get<play::fall_collider_Balls>() || o.get<play::fall_collider_capsule>();
        k.body = o.get<platform::RigidBody>();
        k.moving = o.get<obstacles::MovingObstacle>() != nullptr;
        k.launcher = o.get<obstacles::ballz>();
        k.collider = o.get<platform::Collider>() != nullptr;
        return seen.emplace(o.id(), k).first->second;
    }
    return seen.emplace(o.id(), it->second).first->second;
}

SceneObject* HazardForecast::mover_of(SceneObject& o, KindsById& seen) const {
    // A moving obstacle on it or above it.
    for (SceneObject* p = &o; p; p = p->parent())
        if (kinds_of(*p, seen).moving) return p;
    return nullptr;
}

void HazardForecast::collect_object(const platform::Scene& scene, SceneObject& o, const Vec3& around,
                                    KindsById& seen, std::vector<Hazard>& found) const {
    const Kinds& kinds = kinds_of(o, seen);
    // Only a collider or a launcher makes a hazard.
    if (!kinds.collider && !kinds.launcher) return;
    Carrier carrier;
    carrier.box_hazard = kinds.box;
    carrier.solid_hazard = kinds.solid;
    const auto* rb = kinds.body;
    const obstacles::ballz* launcher = kinds.launcher;
    const bool dynamic = rb && !rb->kinematic();
    carrier.mover = mover_of(o, seen);
    carrier.motion = carrier.mover ? kForecast : kStill;
    if (dynamic) {
        // Loose bodies (planks, crates' pieces) only get in the way; rolling hazards knock over.
        if (!carrier.solid_hazard) return;
        carrier.mover = &o;
        carrier.motion = kBody;
    }
    if (launcher) collect_launch(scene, o, *launcher, around, found);
    if (!carrier.box_hazard && !carrier.solid_hazard && !carrier.mover) return;
    collect_colliders(o, carrier, around, found);
}

void HazardForecast::collect_launch(const platform::Scene& scene, SceneObject& o, const obstacles::ballz& launcher,
                                    const Vec3& around, std::vector<Hazard>& found) const {
    // Balls about to appear at the launcher's point.
    const SceneObject* ball = launcher.balls.get();
    SceneObject* point = launcher.point.get();
    if (!ball || !point || !(flat_length(point->position() - around) < kRange)) return;
    for (const auto& comp : ball->components()) {
        const auto* c = dynamic_cast<const platform::Collider*>(comp.get());
        Hazard h;
        if (!c || c->is_trigger || !ObstacleShape::of(*c, *ball, h.shape)) continue;
        h.reach = h.shape.reach();
        h.object = ObjectRef(&o);
        h.mover = ObjectRef(point);
        h.motion = kLaunch;
        // ballforward's first push, a force over one physics step.
        const auto* push = ball->get<obstacles::ballforward>();
        const auto* body = ball->get<platform::RigidBody>();
        if (push && body)
            h.launch = Vec3{0, 0, -1} * (push->speed2 / std::max(body->mass, 1e-4f) * scene.clock().fixed_step);
        found.push_back(std::move(h));
        break;
    }
}

void HazardForecast::collect_colliders(SceneObject& o, const Carrier& carrier, const Vec3& around,
                                       std::vector<Hazard>& found) const {
    const bool box_hazard = carrier.box_hazard;
    const bool solid_hazard = carrier.solid_hazard;
    SceneObject* mover = carrier.mover;
    for (const auto& comp : o.components()) {
        const auto* c = dynamic_cast<const platform::Collider*>(comp.get());
        if (!c || !c->enabled()) continue;
        // Trigger volumes matter only when they knock the character over.
        if (c->is_trigger && !box_hazard) continue;
        if (!c->is_trigger && box_hazard && !solid_hazard && !mover) continue;
        Hazard h;
        if (!ObstacleShape::of(*c, o, h.shape)) continue;
        h.reach = h.shape.reach();
        if (flat_length(o.position() - around) > kRange + h.reach) continue;
        h.object = ObjectRef(&o);
        h.mover = ObjectRef(mover ? mover : &o);
        h.motion = carrier.motion;
        h.last_position = o.position();
        // Keep the velocity seen so far for an obstacle that was already watched.
        for (const Hazard& old : hazards_) {
            if (old.object.get() == &o && old.shape.center == h.shape.center) {
                h.observed_velocity = old.observed_velocity;
                h.last_position = old.last_position;
                h.body_velocity = old.body_velocity;
                h.body_acceleration = old.body_acceleration;
                h.body_seen = old.body_seen;
            }
        }
        found.push_back(std::move(h));
    }
}

void HazardForecast::predict(const platform::Scene& scene, int samples) {
    Moment at;
    at.clock = scene.clock().time;
    at.frame = scene.clock().delta > 0 ? scene.clock().delta : 1.0f / 60.0f;
    at.physics_dt = scene.clock().fixed_step;
    at.world = platform::PhysicsWorld::of(scene);
    at.samples = samples;
    const std::size_t n = static_cast<std::size_t>(samples);
    mover_forecasts_used_ = 0;
    for (Hazard& h : hazards_) {
        h.samples = 0;
        h.rides = false;
        SceneObject* o = h.object.get();
        SceneObject* m = h.mover.get();
        if (!o || !m || !o->live()) continue;
        const Vec3 pm0 = m->position();
        const Quat qm0 = m->rotation();
        h.poses.resize(n);
        if (h.motion == kDrop) {
            foresee_drop(scene, at, h, pm0, qm0);
        } else if (h.motion == kLaunch) {
            foresee_launch(at, h, *o, pm0);
        } else {
            foresee_carried(at, h, *o, *m, pm0, qm0);
        }
    }
    prepare_probes(samples);
}

void HazardForecast::foresee_drop(const platform::Scene& scene, const Moment& at, Hazard& h, const Vec3& pm0,
                                  const Quat& qm0) const {
    // Falling from the point for a moment after each drop; then it is watched as a body.
    const float step = kSampleStep;
    const int samples = at.samples;
    std::vector<obstacles::Pose>& poses = h.poses;
    const float next = next_drop(scene);
    std::fill(poses.begin(), poses.end(), obstacles::Pose{Vec3{0, -1e6f, 0}, qm0});
    h.samples = samples;
    if (next < 0) return;
    float floor_y = -1e9f;
    float g = -9.81f;
    if (at.world) {
        platform::QueryFilter filter;
        filter.hit_dynamic = false;
        if (auto ground = at.world->raycast(pm0, pm0 - kUp * 40.0f, filter)) floor_y = ground->point.y;
        g = at.world->gravity().y;
    }
    for (int k = 0; k < samples; ++k) {
        const float t = at.clock + static_cast<float>(k) * step;
        for (float drop = next; drop <= t; drop += obstacles::leve_spawner::kPeriod_s) {
            const float f = t - drop;
            if (f <= kDropWatch)
                poses[k].position = {pm0.x, std::max(pm0.y + 0.5f * g * f * f, floor_y + h.reach * 0.5f), pm0.z};
        }
    }
}

void HazardForecast::foresee_launch(const Moment& at, Hazard& h, const SceneObject& o, const Vec3& pm0) const {
    // Present only for a moment after each shot; then it is watched as a body.
    const auto* launcher = o.get<obstacles::ballz>();
    if (!launcher) return;
    const float step = kSampleStep;
    const int samples = at.samples;
    const float frame = at.frame;
    std::vector<obstacles::Pose>& poses = h.poses;
    const float per_frame = 0.01f;
    const float first = std::max(0.0f, std::ceil((launcher->timebtwaves - launcher->spawntime) / per_frame - 1e-3f));
    const float period = std::max(1.0f, std::ceil(launcher->timebtwaves / per_frame - 1e-3f)) * frame;
    std::fill(poses.begin(), poses.end(), obstacles::Pose{Vec3{0, -1e6f, 0}, Quat{}});
    h.samples = samples;
    for (int k = 0; k < samples; ++k) {
        const float t = static_cast<float>(k) * step;
        for (float shot = first * frame; shot <= t; shot += period) {
            if (t - shot <= kLaunchWatch) poses[k].position = pm0 + h.launch * (t - shot);
        }
    }
}

void HazardForecast::foresee_carried(const Moment& at, Hazard& h, const SceneObject& o, const SceneObject& m,
                                     const Vec3& pm0, const Quat& qm0) {
    const float step = kSampleStep;
    const int samples = at.samples;
    std::vector<obstacles::Pose>& poses = h.poses;
    // Observed velocity, for obstacles moved by something else.
    const Vec3 now = o.position();
    h.observed_velocity = (now - h.last_position) / at.physics_dt;
    if (platform::length(h.observed_velocity) > 30.0f) h.observed_velocity = {};
    h.last_position = now;

    switch (h.motion) {
        case kForecast: {
            const obstacles::Pose* f = forecast_of(m, samples);
            std::copy(f, f + samples, poses.begin());
            break;
        }
        case kBody:
            foresee_body(at, h, m, pm0, qm0);
            break;
        default: {
            for (int k = 0; k < samples; ++k) poses[k] = {pm0 + h.observed_velocity * (static_cast<float>(k) * step), qm0};
            break;
        }
    }
    // The collider's object rides on its mover.
    const Quat inv = qm0.inverse();
    h.rel_p = inv * (now - pm0);
    h.rel_q = inv * o.rotation();
    h.rides = true;
    h.samples = samples;
}

void HazardForecast::foresee_body(const Moment& at, Hazard& h, const SceneObject& m, const Vec3& pm0,
                                  const Quat& qm0) const {
    const float step = kSampleStep;
    const int samples = at.samples;
    const float physics_dt = at.physics_dt;
    std::vector<obstacles::Pose>& poses = h.poses;
    const auto* rb = m.get<platform::RigidBody>();
    const Vec3 v = rb ? rb->velocity() : Vec3{};
    // Falling bodies fall on; nothing falls through the ground below it.
    float floor_y = -1e9f;
    float gravity = 0;
    if (at.world) {
        platform::QueryFilter filter;
        filter.ignore = &m;
        filter.hit_dynamic = false;
        if (auto ground = at.world->raycast(pm0, pm0 - kUp * 40.0f, filter)) floor_y = ground->point.y;
        if (pm0.y - floor_y > h.reach + 0.15f) gravity = at.world->gravity().y;
    }
    const float rest = floor_y + std::min(pm0.y - floor_y, h.reach);
    // Rolling down a slope it speeds up: keep a smoothed acceleration along the ground.
    if (h.body_seen) {
        Vec3 a = flat(v - h.body_velocity) / physics_dt;
        if (platform::length(a) > 12.0f) a = normalized(a) * 12.0f;
        h.body_acceleration = h.body_acceleration * 0.7f + a * 0.3f;
    }
    h.body_velocity = v;
    h.body_seen = true;
    for (int k = 0; k < samples; ++k) {
        const float t = static_cast<float>(k) * step;
        Vec3 p = pm0 + v * t + h.body_acceleration * (0.5f * t * t);
        p.y = std::max(p.y + 0.5f * gravity * t * t, rest);
        poses[k] = {p, qm0};
    }
}

const obstacles::Pose* HazardForecast::forecast_of(const SceneObject& mover, int samples) {
    for (std::size_t i = 0; i < mover_forecasts_used_; ++i)
        if (mover_forecasts_[i].mover == &mover) return mover_forecasts_[i].poses.data();
    if (mover_forecasts_used_ == mover_forecasts_.size()) mover_forecasts_.emplace_back();
    MoverForecast& f = mover_forecasts_[mover_forecasts_used_++];
    f.mover = &mover;
    f.poses.resize(static_cast<std::size_t>(samples));
    mover.get<obstacles::MovingObstacle>()->poses_at(kSampleStep, samples, f.poses.data());
    return f.poses.data();
}

obstacles::Pose HazardForecast::object_pose(const Hazard& h, int k) {
    const obstacles::Pose& m = h.poses[static_cast<std::size_t>(k)];
    if (!h.rides) return m;
    return {m.position + m.rotation * h.rel_p, platform::normalized(m.rotation * h.rel_q)};
}

void HazardForecast::prepare_probes(int samples) {
    probe_stride_ = hazards_.size();
    probes_.resize(probe_stride_ * static_cast<std::size_t>(samples));
    probe_count_.assign(static_cast<std::size_t>(samples), 0);
    for (const Hazard& h : hazards_) {
        const int n = std::min(samples, h.samples);
        const float spread = h.shape.spread();
        // However it is turned, the shape lies within this of the mover's position.
        const float within = spread + platform::length(h.shape.center) + (h.rides ? platform::length(h.rel_p) : 0.0f);
        for (int k = 0; k < n; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            Probe& p = probes_[i * probe_stride_ + static_cast<std::size_t>(probe_count_[i]++)];
            p.hazard = &h;
            p.sample = k;
            p.anchor = h.poses[i].position;
            p.within = within;
            p.spread = spread;
            p.ready = false;
        }
    }
}

void HazardForecast::Probe::make_ready() {
    const obstacles::Pose pose = object_pose(*hazard, sample);
    const ObstacleShape& s = hazard->shape;
    position = pose.position;
    rotation = pose.rotation;
    center = position + rotation * s.center;
    if (s.kind == ObstacleShape::Capsule) axis = rotation * s.axis;
    if (s.kind == ObstacleShape::Box) extent = turned_box_extent(rotation, s.half);
    ready = true;
}

bool HazardForecast::expected_position(const SceneObject& obstacle, float seconds, Vec3& out) const {
    const int k = static_cast<int>(std::lround(seconds / kSampleStep));
    for (const Hazard& h : hazards_) {
        if (h.object.get() != &obstacle || k < 0 || k >= h.samples) continue;
        out = object_pose(h, k).position;
        return true;
    }
    return false;
}

bool HazardForecast::hits(const Vec3& feet, int k, float radius, float height, float margin) {
    if (k < 0 || k >= static_cast<int>(probe_count_.size())) return false;
    const float reach = radius + margin;
    const float top = feet.y + height;
    Probe* probe = probes_.data() + static_cast<std::size_t>(k) * probe_stride_;
    Probe* const end = probe + probe_count_[static_cast<std::size_t>(k)];
    for (; probe != end; ++probe) {
        // Too far from where the mover stands for any part of the shape to
        // pass the tests below (its pose is worked out only when it is near).
        if (flat_length(probe->anchor - feet) > probe->within + reach + 0.05f + kSlack) continue;
        if (probe->anchor.y - probe->within > top + 0.2f + kSlack ||
            probe->anchor.y + probe->within < feet.y + 0.15f - kSlack)
            continue;
        if (!probe->ready) probe->make_ready();
        const Vec3& c = probe->center;
        const float spread = probe->spread;
        if (flat_length(c - feet) > spread + reach + 0.05f) continue;
        if (c.y - spread > top + 0.2f || c.y + spread < feet.y + 0.15f) continue;
        const ObstacleShape& shape = probe->hazard->shape;
        if (shape.kind == ObstacleShape::Box) {
            // Its nearest point lies inside its world-axis bounding box: too
            // far on the ground, or above or below the body, it cannot touch.
            const Vec3& e = probe->extent;
            const float dx = std::max(std::fabs(c.x - feet.x) - e.x, 0.0f);
            const float dz = std::max(std::fabs(c.z - feet.z) - e.z, 0.0f);
            if (dx * dx + dz * dz > (reach + kSlack) * (reach + kSlack)) continue;
            if (c.y - e.y > top + 0.1f + kSlack || c.y + e.y < feet.y + 0.2f - kSlack) continue;
        }
        for (float up : {0.45f, 0.95f, 1.45f}) {
            const Vec3 p = feet + kUp * std::min(up, height);
            const Vec3 q = shape.closest_point(c, probe->rotation, probe->axis, p);
            if (q.y < feet.y + 0.2f || q.y > top + 0.1f) continue;
            if (flat_length(q - p) < reach) return true;
        }
    }
    return false;
}

}  // namespace autoplay
