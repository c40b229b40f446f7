#include "autoplay/AutoplayBot.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "obstacles/Fan_rotation.h"
#include "obstacles/Rotate_balls.h"
#include "obstacles/ballforward.h"
#include "obstacles/ballz.h"
#include "obstacles/cubes2Script.h"
#include "obstacles/cubes2Script1.h"
#include "obstacles/cubesScript.h"
#include "obstacles/leve_spawner.h"
#include "obstacles/MovingObstacle.h"
#include "obstacles/rotatescr.h"
#include "platform/core/camera.h"
#include "platform/physics/collider.h"
#include "platform/core/input.h"
#include "platform/navigation/nav_surface.h"
#include "platform/physics/physics_world.h"
#include "platform/services/random.h"
#include "platform/physics/rigid_body.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/character/third_person_character.h"
#include "play/Fall_Collider_Fail.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/fall_collider.h"
#include "play/fall_collider_Balls.h"
#include "play/fall_collider_capsule.h"

namespace autoplay {

using platform::ObjectRef;
using platform::Quat;
using platform::SceneObject;
using platform::Vec3;
using play::Fall_Collider_Fail;
using play::GameManager_AR;
using play::Level_manager;
using play::fall_collider;
using play::fall_collider_Balls;
using play::fall_collider_capsule;

namespace {

constexpr Vec3 kUp{0, 1, 0};
constexpr float kSampleStep = 0.1f;   // s between the planner's look-ahead samples
constexpr float kPlanStep = 0.4f;     // m between the stopping points of the forward plans
constexpr float kHazardRange = 30.0f; // m around the character where obstacles are watched

// How an obstacle's mover moves.
enum Motion {
    kStill = 0,       // not driven by anything known: its observed velocity is used
    kBody,            // a dynamic rigid body: its velocity
    kForecast,        // a moving obstacle: its own forecast
    kLaunch,          // the next balls of a ballz launcher, from its point
    kDrop,            // the next capsules of the course's spawner, falling from its points
};

constexpr float kDropWatch = 1.5f;    // s a new capsule is watched as falling, before it is a body

constexpr float kLaunchWatch = 0.8f;  // s a new ball is watched as launched, before it is a body

Vec3 flat(const Vec3& v) { return {v.x, 0, v.z}; }
float flat_length(const Vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
Vec3 flat_dir(const Vec3& v) {
    const float l = flat_length(v);
    return l > 1e-5f ? Vec3{v.x / l, 0, v.z / l} : Vec3{};
}
Vec3 turn_flat(const Vec3& d, float degrees) {
    const float a = degrees * platform::kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    return {d.x * c + d.z * s, 0, -d.x * s + d.z * c};
}

bool is_character(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        if (p->has_tag("Player") || p->has_tag("Racer")) return true;
    }
    return false;
}

// Whether something moves or knocks over: never a thing to jump onto.
bool is_obstacle(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        if (p->get<platform::RigidBody>() || p->get<obstacles::Rotate_balls>() || p->get<obstacles::Fan_rotation>() ||
            p->get<obstacles::rotatescr>() || p->get<obstacles::cubesScript>() || p->get<obstacles::cubes2Script>() ||
            p->get<obstacles::cubes2Script1>() || p->get<fall_collider>() || p->get<fall_collider_Balls>() ||
            p->get<fall_collider_capsule>())
            return true;
    }
    return false;
}

// The shape of a collider in its object's axes, at the object's world scale.
bool shape_of(const platform::Collider& c, const SceneObject& o, AutoplayBot::Shape& s) {
    const Vec3 sc = o.lossy_scale();
    const Vec3 as{std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)};
    const float big = std::max({as.x, as.y, as.z});
    s.center = {c.center.x * as.x, c.center.y * as.y, c.center.z * as.z};
    if (const auto* b = dynamic_cast<const platform::BoxCollider*>(&c)) {
        s.kind = AutoplayBot::Shape::Box;
        s.half = {b->size.x * as.x * 0.5f, b->size.y * as.y * 0.5f, b->size.z * as.z * 0.5f};
        return true;
    }
    if (const auto* sp = dynamic_cast<const platform::SphereCollider*>(&c)) {
        s.kind = AutoplayBot::Shape::Sphere;
        s.radius = sp->radius * big;
        return true;
    }
    if (const auto* cap = dynamic_cast<const platform::CapsuleCollider*>(&c)) {
        s.kind = AutoplayBot::Shape::Capsule;
        const int ax = std::clamp(cap->axis, 0, 2);
        const float along = ax == 0 ? as.x : (ax == 1 ? as.y : as.z);
        s.radius = cap->radius * big;
        s.half_length = std::max(cap->height * along * 0.5f - s.radius, 0.0f);
        s.axis = ax == 0 ? Vec3{1, 0, 0} : (ax == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
        return true;
    }
    if (const auto* m = dynamic_cast<const platform::MeshCollider*>(&c)) {
        Vec3 size = m->size;
        if (!m->vertices.empty()) {
            Vec3 lo = m->vertices[0], hi = m->vertices[0];
            for (const Vec3& v : m->vertices) {
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            }
            size = hi - lo;
            s.center = s.center + Vec3{(lo.x + hi.x) * 0.5f * as.x, (lo.y + hi.y) * 0.5f * as.y,
                                       (lo.z + hi.z) * 0.5f * as.z};
        }
        if (m->vertices.empty() && m->shape == "sphere") {
            s.kind = AutoplayBot::Shape::Sphere;
            s.radius = size.x * 0.5f * big;
        } else if (m->vertices.empty() && m->shape == "capsule") {
            s.kind = AutoplayBot::Shape::Capsule;
            s.radius = size.x * 0.5f * std::max(as.x, as.z);
            s.half_length = std::max(size.y * as.y * 0.5f - s.radius, 0.0f);
            s.axis = {0, 1, 0};
        } else {
            s.kind = AutoplayBot::Shape::Box;
            s.half = {size.x * as.x * 0.5f, size.y * as.y * 0.5f, size.z * as.z * 0.5f};
        }
        return true;
    }
    return false;
}

float reach_of(const AutoplayBot::Shape& s) {
    const float c = platform::length(s.center);
    switch (s.kind) {
        case AutoplayBot::Shape::Box: return c + platform::length(s.half);
        case AutoplayBot::Shape::Sphere: return c + s.radius;
        case AutoplayBot::Shape::Capsule: return c + s.half_length + s.radius;
    }
    return c;
}

// The point of a shape (placed at position/rotation) nearest to `p`.
Vec3 closest_point(const AutoplayBot::Shape& s, const Vec3& pos, const Quat& rot, const Vec3& p) {
    const Vec3 c = pos + rot * s.center;
    switch (s.kind) {
        case AutoplayBot::Shape::Box: {
            const Vec3 l = rot.inverse() * (p - c);
            const Vec3 q{std::clamp(l.x, -s.half.x, s.half.x), std::clamp(l.y, -s.half.y, s.half.y),
                         std::clamp(l.z, -s.half.z, s.half.z)};
            return c + rot * q;
        }
        case AutoplayBot::Shape::Sphere: {
            const Vec3 d = p - c;
            const float l = platform::length(d);
            return l <= s.radius ? p : c + d * (s.radius / l);
        }
        case AutoplayBot::Shape::Capsule: {
            const Vec3 a = rot * s.axis;
            const float t = std::clamp(platform::dot(p - c, a), -s.half_length, s.half_length);
            const Vec3 on = c + a * t;
            const Vec3 d = p - on;
            const float l = platform::length(d);
            return l <= s.radius ? p : on + d * (s.radius / l);
        }
    }
    return c;
}

bool on_mesh(const platform::NavSurface* nav, const Vec3& p, float tolerance = 0.3f) {
    if (!nav) return true;
    Vec3 q;
    if (!nav->nearest_point(p, q, {tolerance + 0.2f, 1.5f, tolerance + 0.2f})) return false;
    return flat_length(q - p) <= tolerance && std::fabs(q.y - p.y) < 1.2f;
}

// Point at arc length `s` along a polyline.
Vec3 along(const std::vector<Vec3>& line, float s) {
    if (line.empty()) return {};
    for (std::size_t i = 1; i < line.size(); ++i) {
        const float seg = platform::distance(line[i - 1], line[i]);
        if (s <= seg) return seg > 1e-5f ? line[i - 1] + (line[i] - line[i - 1]) * (s / seg) : line[i];
        s -= seg;
    }
    return line.back();
}

float polyline_length(const std::vector<Vec3>& line) {
    float l = 0;
    for (std::size_t i = 1; i < line.size(); ++i) l += platform::distance(line[i - 1], line[i]);
    return l;
}

}  // namespace

// ---------------------------------------------------------------------------

AutoplayBot& AutoplayBot::install(platform::Scene& scene) {
    for (const auto& o : scene.objects()) {
        if (o->destroyed()) continue;
        if (auto* bot = o->get<AutoplayBot>()) return *bot;
    }
    SceneObject& o = scene.create_object("Autoplay");
    auto& bot = scene.add_component<AutoplayBot>(o);
    scene.keep_on_load(o);
    scene.build(o);
    return bot;
}

bool AutoplayBot::drive_command(platform::Scene& scene, const std::string& cmd, const std::string& line,
                                std::string* answer) {
    if (cmd != "autoplay") return false;
    using nlohmann::json;
    json out = {{"ok", true}};
    const json j = json::parse(line, nullptr, false);
    AutoplayBot& bot = install(scene);
    auto fail = [&](const std::string& why) {
        *answer = json{{"ok", false}, {"error", why}}.dump();
        return true;
    };
    if (j.contains("mode")) {
        if (!j["mode"].is_string()) return fail("'mode' must be \"win\" or \"fail\"");
        const std::string m = j["mode"].get<std::string>();
        if (m == "win") {
            bot.mode = Mode::Win;
        } else if (m == "fail") {
            bot.mode = Mode::Fail;
        } else {
            return fail("'mode' must be \"win\" or \"fail\", not \"" + m + "\"");
        }
        bot.edge_found_ = false;
        bot.edges_tried_.clear();
    }
    if (j.contains("skip_intro")) {
        if (!j["skip_intro"].is_boolean()) return fail("'skip_intro' must be true or false");
        bot.skip_intro = j["skip_intro"].get<bool>();
    }
    if (j.contains("on")) {
        if (!j["on"].is_boolean()) return fail("'on' must be true or false");
        bot.enabled = j["on"].get<bool>();
        if (!bot.enabled) bot.release_input();
    }
    out["on"] = bot.enabled;
    out["mode"] = bot.mode == Mode::Win ? "win" : "fail";
    out["state"] = bot.state_;
    out["jumps"] = bot.jumps_;
    *answer = out.dump();
    return true;
}

// ---------------------------------------------------------------------------

void AutoplayBot::on_deactivated() { release_input(); }

void AutoplayBot::release_input() {
    if (steering_) {
        if (platform::Input* in = services().input) {
            in->move_x = 0;
            in->move_y = 0;
        }
        steering_ = false;
    }
    state_ = enabled ? "waiting" : "off";
}

void AutoplayBot::press_jump() {
    if (platform::Input* in = services().input) in->jump = true;
    last_jump_step_ = step_;
    ++jumps_;
}

void AutoplayBot::steer(const Vec3& world_dir, float amount) {
    platform::Input* in = services().input;
    if (!in) return;
    const Vec3 d = flat_dir(world_dir) * std::clamp(amount, 0.0f, 1.0f);
    Vec3 f{0, 0, 1};
    const SceneObject* cam = nullptr;
    if (auto* p = scene().find<platform::ThirdPersonCharacter>()) cam = p->camera.get();
    if (!cam)
        if (const platform::Camera* c = platform::drawing_camera(scene())) cam = &c->object();
    if (cam) {
        const Vec3 cf = flat(cam->forward());
        if (flat_length(cf) > 1e-4f) {
            f = flat_dir(cf);
        } else if (flat_length(cam->up()) > 1e-4f) {
            f = flat_dir(cam->up());
        }
    }
    const Vec3 right{f.z, 0, -f.x};
    in->move_x = std::clamp(platform::dot(d, right), -1.0f, 1.0f);
    in->move_y = std::clamp(platform::dot(d, f), -1.0f, 1.0f);
    steering_ = true;
}

bool AutoplayBot::racing(SceneObject*& player, platform::ThirdPersonCharacter*& character) {
    GameManager_AR* gm = GameManager_AR::instance();
    if (!gm) return false;
    if (skip_intro) {
        if (SceneObject* skip = gm->Skip_btn.get(); skip && skip->active_self()) {
            if (auto* lm = scene().find<Level_manager>()) lm->Skip_btn();
        }
    }
    if (SceneObject* controls = gm->Mobile_controls.get(); controls && !controls->active_self()) return false;
    for (SceneObject* o : scene().tagged("Player")) {
        if (auto* c = o->get<platform::ThirdPersonCharacter>(); c && c->live()) {
            player = o;
            character = c;
            return true;
        }
    }
    return false;
}

platform::NavSurface* AutoplayBot::surface_for(const Vec3& at) {
    const int course = services().keys ? services().keys->get("Current_Level", 0) : 0;
    if (auto* lm = scene().find<Level_manager>()) {
        if (course >= 0 && course < static_cast<int>(lm->Levels.size())) {
            if (SceneObject* root = lm->Levels[static_cast<std::size_t>(course)].get()) {
                if (auto* nav = root->get<platform::NavSurface>(); nav && nav->baked()) return nav;
            }
        }
    }
    // Otherwise the live surface whose bounds hold the point.
    platform::NavSurface* best = nullptr;
    for (const auto& o : scene().objects()) {
        auto* nav = o->live() ? o->get<platform::NavSurface>() : nullptr;
        if (!nav || !nav->baked()) continue;
        const Vec3 lo = nav->bounds_min(), hi = nav->bounds_max();
        if (at.x >= lo.x - 1 && at.x <= hi.x + 1 && at.z >= lo.z - 1 && at.z <= hi.z + 1) return nav;
        if (!best) best = nav;
    }
    return best;
}

// ---------------------------------------------------------------------------
// Obstacles.

void AutoplayBot::watch_drops() {
    // The spawner on the course's root drops a capsule 5 s after it starts
    // and every 5 s after; its start and its drops are seen from here.
    obstacles::leve_spawner* spawner = nullptr;
    const int course = services().keys ? services().keys->get("Current_Level", 0) : 0;
    if (auto* lm = scene().find<Level_manager>(); lm && course >= 0 && course < static_cast<int>(lm->Levels.size())) {
        if (SceneObject* root = lm->Levels[static_cast<std::size_t>(course)].get())
            spawner = root->live() ? root->get<obstacles::leve_spawner>() : nullptr;
    }
    const float now = scene().clock().time;
    if (!spawner) {
        drop_spawner_ = ObjectRef();
        return;
    }
    if (drop_spawner_.get() != &spawner->object()) {
        drop_spawner_ = ObjectRef(&spawner->object());
        drop_since_ = now;
        last_drop_ = -1;
    }
    std::vector<const SceneObject*> points;
    for (std::size_t i = 1; i < spawner->Spawn_point.size() && i < 3; ++i)
        if (const SceneObject* p = spawner->Spawn_point[i].get()) points.push_back(p);
    for (const SceneObject* o : scene().tagged("Capsule")) {
        if (o->id() <= drop_id_) continue;
        for (const SceneObject* p : points) {
            const Vec3 d = o->position() - p->position();
            if (flat_length(d) < 1.0f && std::fabs(d.y) < 1.0f) {
                drop_id_ = o->id();
                last_drop_ = now;
            }
        }
    }
}

float AutoplayBot::next_drop() const {
    if (!drop_spawner_) return -1;
    const float now = scene().clock().time;
    const float period = obstacles::leve_spawner::kPeriod_s;
    float next = last_drop_ >= 0 ? last_drop_ + period : drop_since_ + obstacles::leve_spawner::kFirstDelay_s;
    while (next < now - kDropWatch) next += period;
    return next;
}

void AutoplayBot::collect_hazards(const Vec3& around) {
    std::vector<Hazard> found;
    // The capsules the course's spawner is about to drop, at each of its points.
    if (auto* spawner = drop_spawner_ ? drop_spawner_->get<obstacles::leve_spawner>() : nullptr) {
        const SceneObject* capsule = spawner->Spawn_obj.get();
        for (std::size_t i = 1; capsule && i < spawner->Spawn_point.size() && i < 3; ++i) {
            SceneObject* point = spawner->Spawn_point[i].get();
            if (!point || flat_length(point->position() - around) > kHazardRange) continue;
            for (const auto& comp : capsule->components()) {
                const auto* c = dynamic_cast<const platform::Collider*>(comp.get());
                Hazard h;
                if (!c || c->is_trigger || !shape_of(*c, *capsule, h.shape)) continue;
                h.reach = reach_of(h.shape);
                h.object = ObjectRef(point);
                h.mover = ObjectRef(point);
                h.motion = kDrop;
                found.push_back(std::move(h));
                break;
            }
        }
    }
    for (const auto& holder : scene().objects()) {
        SceneObject& o = *holder;
        if (!o.live() || is_character(o)) continue;
        const bool box_hazard = o.get<fall_collider>() != nullptr;
        bool solid_hazard = o.get<fall_collider_Balls>() || o.get<fall_collider_capsule>();
        const auto* rb = o.get<platform::RigidBody>();
        const bool dynamic = rb && !rb->kinematic();
        // Find what moves it: a known obstacle motion on it or above it.
        SceneObject* mover = nullptr;
        int motion = kStill;
        for (SceneObject* p = &o; p && !mover; p = p->parent()) {
            if (p->get<obstacles::MovingObstacle>()) motion = kForecast;
            if (motion != kStill) mover = p;
        }
        if (dynamic) {
            // Loose bodies (planks, crates' pieces) only get in the way; rolling hazards knock over.
            if (!solid_hazard) continue;
            mover = &o;
            motion = kBody;
        }
        if (const auto* launcher = o.get<obstacles::ballz>()) {
            // Balls about to appear at the launcher's point.
            const SceneObject* ball = launcher->balls.get();
            SceneObject* point = launcher->point.get();
            if (ball && point && flat_length(point->position() - around) < kHazardRange) {
                for (const auto& comp : ball->components()) {
                    const auto* c = dynamic_cast<const platform::Collider*>(comp.get());
                    Hazard h;
                    if (!c || c->is_trigger || !shape_of(*c, *ball, h.shape)) continue;
                    h.reach = reach_of(h.shape);
                    h.object = ObjectRef(&o);
                    h.mover = ObjectRef(point);
                    h.motion = kLaunch;
                    // ballforward's first push, a force over one physics step.
                    const auto* push = ball->get<obstacles::ballforward>();
                    const auto* body = ball->get<platform::RigidBody>();
                    if (push && body)
                        h.launch = Vec3{0, 0, -1} * (push->speed2 / std::max(body->mass, 1e-4f) * scene().clock().fixed_step);
                    found.push_back(std::move(h));
                    break;
                }
            }
        }
        if (!box_hazard && !solid_hazard && !mover) continue;
        for (const auto& comp : o.components()) {
            const auto* c = dynamic_cast<const platform::Collider*>(comp.get());
            if (!c || !c->enabled()) continue;
            // Trigger volumes matter only when they knock the character over.
            if (c->is_trigger && !box_hazard) continue;
            if (!c->is_trigger && box_hazard && !solid_hazard && !mover) continue;
            Hazard h;
            if (!shape_of(*c, o, h.shape)) continue;
            h.reach = reach_of(h.shape);
            if (flat_length(o.position() - around) > kHazardRange + h.reach) continue;
            h.object = ObjectRef(&o);
            h.mover = ObjectRef(mover ? mover : &o);
            h.motion = motion;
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
    hazards_ = std::move(found);
}

void AutoplayBot::predict_hazards(float step, int samples) {
    const float frame = scene().clock().delta > 0 ? scene().clock().delta : 1.0f / 60.0f;
    const float clock = scene().clock().time;
    const float physics_dt = scene().clock().fixed_step;
    std::vector<Vec3> mp(static_cast<std::size_t>(samples));
    std::vector<Quat> mq(static_cast<std::size_t>(samples));
    std::vector<obstacles::Pose> poses;
    for (Hazard& h : hazards_) {
        h.positions.clear();
        h.rotations.clear();
        SceneObject* o = h.object.get();
        SceneObject* m = h.mover.get();
        if (!o || !m || !o->live()) continue;
        const Vec3 pm0 = m->position();
        const Quat qm0 = m->rotation();
        if (h.motion == kDrop) {
            // Falling from the point for a moment after each drop; then it is watched as a body.
            const float next = next_drop();
            h.positions.assign(static_cast<std::size_t>(samples), Vec3{0, -1e6f, 0});
            h.rotations.assign(static_cast<std::size_t>(samples), qm0);
            if (next < 0) continue;
            float floor_y = -1e9f;
            float g = -9.81f;
            if (platform::PhysicsWorld* world = platform::PhysicsWorld::of(scene())) {
                platform::QueryFilter filter;
                filter.hit_dynamic = false;
                if (auto ground = world->raycast(pm0, pm0 - kUp * 40.0f, filter)) floor_y = ground->point.y;
                g = world->gravity().y;
            }
            for (int k = 0; k < samples; ++k) {
                const float t = clock + static_cast<float>(k) * step;
                for (float drop = next; drop <= t; drop += obstacles::leve_spawner::kPeriod_s) {
                    const float f = t - drop;
                    if (f <= kDropWatch)
                        h.positions[k] = {pm0.x, std::max(pm0.y + 0.5f * g * f * f, floor_y + h.reach * 0.5f), pm0.z};
                }
            }
            continue;
        }
        if (h.motion == kLaunch) {
            // Present only for a moment after each shot; then it is watched as a body.
            const auto* launcher = o->get<obstacles::ballz>();
            if (!launcher) continue;
            const float per_frame = 0.01f;
            const float first = std::max(0.0f, std::ceil((launcher->timebtwaves - launcher->spawntime) / per_frame - 1e-3f));
            const float period = std::max(1.0f, std::ceil(launcher->timebtwaves / per_frame - 1e-3f)) * frame;
            h.positions.assign(static_cast<std::size_t>(samples), Vec3{0, -1e6f, 0});
            h.rotations.assign(static_cast<std::size_t>(samples), Quat{});
            for (int k = 0; k < samples; ++k) {
                const float t = static_cast<float>(k) * step;
                for (float shot = first * frame; shot <= t; shot += period) {
                    if (t - shot <= kLaunchWatch) h.positions[k] = pm0 + h.launch * (t - shot);
                }
            }
            continue;
        }
        // Observed velocity, for obstacles moved by something else.
        const Vec3 now = o->position();
        h.observed_velocity = (now - h.last_position) / physics_dt;
        if (platform::length(h.observed_velocity) > 30.0f) h.observed_velocity = {};
        h.last_position = now;

        auto at = [&](int k) -> float { return static_cast<float>(k) * step; };
        switch (h.motion) {
            case kForecast: {
                poses.resize(static_cast<std::size_t>(samples));
                m->get<obstacles::MovingObstacle>()->poses_at(step, samples, poses.data());
                for (int k = 0; k < samples; ++k) {
                    mp[k] = poses[k].position;
                    mq[k] = poses[k].rotation;
                }
                break;
            }
            case kBody: {
                const auto* rb = m->get<platform::RigidBody>();
                const Vec3 v = rb ? rb->velocity() : Vec3{};
                // Falling bodies fall on; nothing falls through the ground below it.
                float floor_y = -1e9f;
                float gravity = 0;
                if (platform::PhysicsWorld* world = platform::PhysicsWorld::of(scene())) {
                    platform::QueryFilter filter;
                    filter.ignore = m;
                    filter.hit_dynamic = false;
                    if (auto ground = world->raycast(pm0, pm0 - kUp * 40.0f, filter)) floor_y = ground->point.y;
                    if (pm0.y - floor_y > h.reach + 0.15f) gravity = world->gravity().y;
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
                    const float t = at(k);
                    mp[k] = pm0 + v * t + h.body_acceleration * (0.5f * t * t);
                    mp[k].y = std::max(mp[k].y + 0.5f * gravity * t * t, rest);
                    mq[k] = qm0;
                }
                break;
            }
            default: {
                for (int k = 0; k < samples; ++k) {
                    mp[k] = pm0 + h.observed_velocity * at(k);
                    mq[k] = qm0;
                }
                break;
            }
        }
        // The collider's object rides on its mover.
        const Quat inv = qm0.inverse();
        const Vec3 rel_p = inv * (now - pm0);
        const Quat rel_q = inv * o->rotation();
        h.positions.resize(static_cast<std::size_t>(samples));
        h.rotations.resize(static_cast<std::size_t>(samples));
        for (int k = 0; k < samples; ++k) {
            h.positions[k] = mp[k] + mq[k] * rel_p;
            h.rotations[k] = platform::normalized(mq[k] * rel_q);
        }
    }
}

bool AutoplayBot::expected_position(const SceneObject& obstacle, float seconds, Vec3& out) const {
    const int k = static_cast<int>(std::lround(seconds / kSampleStep));
    for (const Hazard& h : hazards_) {
        if (h.object.get() != &obstacle || k < 0 || k >= static_cast<int>(h.positions.size())) continue;
        out = h.positions[static_cast<std::size_t>(k)];
        return true;
    }
    return false;
}

// Whether the character standing at `feet` would touch an obstacle at sample k.
bool AutoplayBot::hits(const Vec3& feet, int k, float radius, float height) const {
    const float reach = radius + margin;
    for (const Hazard& h : hazards_) {
        if (static_cast<int>(h.positions.size()) <= k) continue;
        const Vec3& pos = h.positions[static_cast<std::size_t>(k)];
        const Quat& rot = h.rotations[static_cast<std::size_t>(k)];
        const Vec3 c = pos + rot * h.shape.center;
        const float spread = h.shape.kind == Shape::Box ? platform::length(h.shape.half)
                                                        : h.shape.half_length + h.shape.radius;
        if (flat_length(c - feet) > spread + reach + 0.05f) continue;
        if (c.y - spread > feet.y + height + 0.2f || c.y + spread < feet.y + 0.15f) continue;
        for (float up : {0.45f, 0.95f, 1.45f}) {
            const Vec3 p = feet + kUp * std::min(up, height);
            const Vec3 q = closest_point(h.shape, pos, rot, p);
            if (q.y < feet.y + 0.2f || q.y > feet.y + height + 0.1f) continue;
            if (flat_length(q - p) < reach) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

void AutoplayBot::on_physics(float dt) {
    ++step_;
    if (!enabled) {
        if (steering_ || state_ != "off") release_input();
        return;
    }
    watch_drops();
    SceneObject* player = nullptr;
    platform::ThirdPersonCharacter* character = nullptr;
    if (!racing(player, character)) {
        release_input();
        path_.clear();
        collected_ = false;
        edge_found_ = false;  // a new course or a fall: look for the edge afresh
        return;
    }
    if (planned_for_.get() != player) {
        // A new run (or another character): start afresh.
        planned_for_ = ObjectRef(player);
        path_.clear();
        edge_found_ = false;
        edges_tried_.clear();
        nudge_time_ = 0;
        stuck_time_ = 0;
        stuck_count_ = 0;
        progress_mark_ = player->position();
    }
    if (mode == Mode::Fail) {
        run_fail(*player, *character, dt);
    } else {
        run_win(*player, *character, dt);
    }
}

void AutoplayBot::maybe_jump(SceneObject& player, platform::ThirdPersonCharacter& character, const Vec3& dir,
                             const platform::NavSurface* nav) {
    if (!character.grounded() || step_ - last_jump_step_ < 30) return;
    platform::PhysicsWorld* world = platform::PhysicsWorld::of(scene());
    if (!world) return;
    platform::QueryFilter filter;
    filter.ignore = &player;
    const Vec3 feet = player.position();
    const Vec3 d = flat_dir(dir);
    if (flat_length(d) < 0.5f) return;
    const float climb = character.step_height * 0.85f;
    // A step too high to walk onto.
    const Vec3 ahead = feet + d * (character.radius + 0.3f);
    auto ground = world->raycast(ahead + kUp * 1.6f, ahead - kUp * 2.5f, filter);
    // Every landing must be walkable ground of the course, never the top of a rail at its edge.
    auto walkable = [&](const Vec3& p) { return on_mesh(nav, p, 0.45f); };
    if (ground && !is_obstacle(*ground->object) && ground->normal.y > 0.6f && ground->point.y - feet.y > climb &&
        ground->point.y - feet.y < 1.3f && walkable(ground->point)) {
        press_jump();
        return;
    }
    // A low wall in the way.
    const Vec3 knee = feet + kUp * (character.step_height + 0.1f);
    if (auto wall = world->raycast(knee, knee + d * (character.radius + 0.45f), filter);
        wall && std::fabs(wall->normal.y) < 0.5f && !is_character(*wall->object) && !is_obstacle(*wall->object)) {
        const Vec3 over = wall->point + d * 0.3f;
        auto top = world->raycast(over + kUp * 1.6f, over - kUp * 0.6f, filter);
        const Vec3 land = wall->point + d * 0.9f;
        auto beyond = world->raycast(land + kUp * 1.6f, land - kUp * 1.0f, filter);
        if (top && top->point.y - feet.y < 1.2f && top->point.y - feet.y > climb && beyond &&
            walkable(beyond->point)) {
            press_jump();
            return;
        }
    }
    // A gap with ground beyond it.
    if (!ground || ground->point.y < feet.y - 0.8f) {
        for (float s : {1.2f, 1.8f, 2.4f}) {
            const Vec3 far = feet + d * s;
            auto beyond = world->raycast(far + kUp * 1.5f, far - kUp * 1.0f, filter);
            if (beyond && beyond->normal.y > 0.6f && std::fabs(beyond->point.y - feet.y) < 0.8f &&
                walkable(beyond->point)) {
                press_jump();
                return;
            }
        }
    }
}

void AutoplayBot::run_win(SceneObject& player, platform::ThirdPersonCharacter& character, float dt) {
    GameManager_AR* gm = GameManager_AR::instance();
    const int course = services().keys ? services().keys->get("Current_Level", 0) : 0;
    SceneObject* target = nullptr;
    if (gm && course >= 0 && course < static_cast<int>(gm->Levels_targets.size()))
        target = gm->Levels_targets[static_cast<std::size_t>(course)].get();
    if (!target) {
        release_input();
        state_ = "no target";
        return;
    }
    const Vec3 feet = player.position();
    const Vec3 goal = target->position();
    platform::NavSurface* nav = surface_for(feet);

    // The way: planned again every few steps, from where the character stands.
    if (path_.empty() || step_ - planned_at_ >= 10 || flat_length(feet - planned_from_) > 2.0f) {
        path_ = nav ? nav->find_path(feet, goal) : std::vector<Vec3>{};
        if (path_.empty()) path_ = {feet, goal};
        planned_at_ = step_;
        planned_from_ = feet;
    }
    // The way from the feet on, without corners already passed.
    std::vector<Vec3> way{feet};
    {
        std::size_t i = 1;
        while (i + 1 < path_.size() && flat_length(path_[i] - feet) < 0.35f) ++i;
        for (; i < path_.size(); ++i) way.push_back(path_[i]);
        // Beyond the mesh's end, on to the target itself.
        if (flat_length(way.back() - goal) > 0.3f) way.push_back(goal);
    }
    const float way_len = polyline_length(way);
    const Vec3 carrot = along(way, std::min(0.8f, way_len));
    Vec3 dir = flat_dir(carrot - feet);
    if (flat_length(dir) < 0.5f) dir = flat_dir(goal - feet);

    nudge_time_ = std::max(0.0f, nudge_time_ - dt);

    // Obstacles: watch those near and predict them.
    if (!collected_ || step_ - collected_at_ >= 25) {
        collect_hazards(feet);
        collected_at_ = step_;
        collected_ = true;
    }
    const int samples = std::max(2, static_cast<int>(std::ceil(horizon / kSampleStep)) + 1);
    predict_hazards(kSampleStep, samples);

    const float v = std::max(character.move_speed, 0.5f);
    const float r = character.radius;
    const float hgt = character.height;
    const Vec3 vel = flat(character.velocity());
    const float u = flat_length(vel);
    const float brake = std::max(character.acceleration, 1.0f);
    const int stops = std::max(1, static_cast<int>(std::ceil(std::min(v * horizon, way_len) / kPlanStep)));

    // Lanes: the way itself, the way shifted to either side (reached on a
    // slant), and short straight escapes back and sideways. A plan is "follow
    // lane l to its point m, then stand".
    struct Lane {
        std::vector<Vec3> points;   // points[0] = feet
        std::vector<float> arc;     // distance travelled to each point
        float lateral = 0;
        Vec3 escape{};              // for escapes: the direction
        std::vector<signed char> memo;
    };
    std::vector<Lane> lanes;
    auto finish_lane = [&](Lane& lane) {
        lane.arc.assign(lane.points.size(), 0.0f);
        for (std::size_t i = 1; i < lane.points.size(); ++i)
            lane.arc[i] = lane.arc[i - 1] + platform::distance(lane.points[i - 1], lane.points[i]);
        lane.memo.assign(lane.points.size() * static_cast<std::size_t>(samples), -1);
        lanes.push_back(std::move(lane));
    };
    for (float lateral : {0.0f, -1.0f, 1.0f, -2.0f, 2.0f}) {
        Lane lane;
        lane.lateral = lateral;
        lane.points.push_back(feet);
        for (int j = 1; j <= stops; ++j) {
            const float s = static_cast<float>(j) * kPlanStep;
            Vec3 p = along(way, std::min(s, way_len));
            if (lateral != 0) {
                const Vec3 ahead = along(way, std::min(s + 0.3f, way_len));
                const Vec3 behind = along(way, std::max(s - 0.3f, 0.0f));
                Vec3 t = flat_dir(ahead - behind);
                if (flat_length(t) < 0.5f) t = dir;
                const Vec3 side{t.z, 0, -t.x};
                p = p + side * (lateral * std::min(1.0f, s / std::fabs(lateral)));
                if (!on_mesh(nav, p)) break;
            }
            lane.points.push_back(p);
        }
        if (lane.points.size() > 1 || lateral == 0) finish_lane(lane);
    }
    for (float turn : {180.0f, 90.0f, -90.0f, 135.0f, -135.0f}) {
        Lane lane;
        lane.escape = turn_flat(dir, turn);
        lane.points.push_back(feet);
        for (int j = 1; j <= 5; ++j) {
            const Vec3 p = feet + lane.escape * (static_cast<float>(j) * kPlanStep);
            if (!on_mesh(nav, p)) break;
            lane.points.push_back(p);
        }
        if (lane.points.size() > 1) finish_lane(lane);
    }

    // The point of a lane reached after t seconds of a plan that stands at point m.
    auto lane_hit = [&](Lane& lane, int m, int k) {
        const float t = static_cast<float>(k) * kSampleStep;
        if (m == 0) {
            // Standing: the character still slides while it brakes.
            const float tb = std::min(t, u / brake);
            return hits(feet + flat_dir(vel) * (u * tb - 0.5f * brake * tb * tb), k, r, hgt);
        }
        const float travelled = v * t;
        int j = 0;
        while (j < m && lane.arc[static_cast<std::size_t>(j + 1)] <= travelled + kPlanStep * 0.5f) ++j;
        signed char& memo = lane.memo[static_cast<std::size_t>(j * samples + k)];
        if (memo < 0) memo = hits(lane.points[static_cast<std::size_t>(j)], k, r, hgt) ? 1 : 0;
        return memo == 1;
    };
    struct Choice {
        int lane = -1, stop = 0, first_hit = -1, hit_count = 0;
        float score = -1e9f;
    };
    Choice best;
    auto better = [](const Choice& a, const Choice& b) {
        if (a.first_hit != b.first_hit) return a.first_hit > b.first_hit;
        if (a.hit_count != b.hit_count) return a.hit_count < b.hit_count;
        return a.score > b.score;
    };
    for (std::size_t li = 0; li < lanes.size(); ++li) {
        Lane& lane = lanes[li];
        const int top = static_cast<int>(lane.points.size()) - 1;
        for (int m = top; m >= 0; --m) {
            if (m == 0 && li > 0) break;  // standing is the same plan on every lane
            Choice c;
            c.lane = static_cast<int>(li);
            c.stop = m;
            c.first_hit = samples;
            for (int k = 0; k < samples; ++k) {
                if (lane_hit(lane, m, k)) {
                    if (c.first_hit == samples) c.first_hit = k;
                    ++c.hit_count;
                }
            }
            const float progress = lane.escape == Vec3{} ? static_cast<float>(m) * kPlanStep
                                                         : platform::dot(lane.escape, dir) * lane.arc[m] - 1.0f;
            c.score = progress - 0.3f * std::fabs(lane.lateral);
            // After getting stuck, a side of the way is tried for a while.
            if (nudge_time_ > 0 && lane.lateral * static_cast<float>(nudge_side_) >= 2.0f) c.score += 3.0f;
            if (best.lane < 0 || better(c, best)) best = c;
            // The furthest safe stop of a lane is its best plan.
            if (c.first_hit == samples) break;
        }
    }

    Vec3 move = dir;
    float amount = 1.0f;
    const Lane& chosen = lanes[static_cast<std::size_t>(std::max(best.lane, 0))];
    if (best.stop == 0) {
        amount = 0;
        state_ = best.first_hit >= samples ? "holding" : "dodging";
    } else {
        const std::size_t aim = static_cast<std::size_t>(std::min(best.stop, 2));
        move = flat_dir(chosen.points[aim] - feet);
        if (flat_length(move) < 0.5f) move = dir;
        // Slow down to stand at the plan's last point.
        const float room = chosen.arc[static_cast<std::size_t>(best.stop)];
        amount = std::clamp(std::sqrt(2.0f * brake * room) / v, 0.3f, 1.0f);
        state_ = best.first_hit < samples || chosen.escape != Vec3{} ? "dodging"
                 : (best.stop * kPlanStep + 0.01f >= std::min(v * horizon, way_len) ? "running" : "holding");
    }
    if (state_ != "running") ++holds_;

    if (amount > 0) {
        steer(move, amount);
        maybe_jump(player, character, move, nav);
        // Stuck against something: jump, and in the end go round it.
        stuck_time_ += dt;
        if (stuck_time_ > 0.6f) {
            if (flat_length(feet - progress_mark_) < 0.3f) {
                ++stuck_count_;
                // Over what holds it up, unless that is an obstacle (it would carry the character off).
                bool blocked_by_obstacle = false;
                if (platform::PhysicsWorld* world = platform::PhysicsWorld::of(scene())) {
                    platform::QueryFilter filter;
                    filter.ignore = &player;
                    const Vec3 knee = feet + kUp * 0.6f;
                    if (auto hit = world->raycast(knee, knee + flat_dir(move) * (r + 0.6f), filter))
                        blocked_by_obstacle = is_obstacle(*hit->object);
                }
                if (character.grounded() && !blocked_by_obstacle && on_mesh(nav, feet + flat_dir(move) * 0.9f, 0.45f))
                    press_jump();
                if (stuck_count_ >= 3) {
                    stuck_count_ = 0;
                    nudge_side_ = services().random && services().random->range(0, 2) == 1 ? 1 : -1;
                    nudge_time_ = 1.5f;
                }
            } else {
                stuck_count_ = 0;
            }
            stuck_time_ = 0;
            progress_mark_ = feet;
        }
    } else {
        steer(dir, 0);
        stuck_time_ = 0;
        progress_mark_ = feet;
    }
}

// ---------------------------------------------------------------------------
// Losing on purpose.

bool AutoplayBot::pick_edge(const Vec3& feet, SceneObject& player) {
    platform::PhysicsWorld* world = platform::PhysicsWorld::of(scene());
    if (!world) return false;
    platform::QueryFilter filter;
    filter.ignore = &player;
    filter.hit_dynamic = false;
    // Fail zones: box volumes that lose the course.
    struct Zone {
        const SceneObject* o;
        Vec3 half;
    };
    std::vector<Zone> zones;
    for (const auto& holder : scene().objects()) {
        const SceneObject& o = *holder;
        if (!o.live() || !o.get<Fall_Collider_Fail>()) continue;
        Shape s;
        for (const auto& comp : o.components()) {
            const auto* c = dynamic_cast<const platform::Collider*>(comp.get());
            if (c && c->enabled() && c->is_trigger && shape_of(*c, o, s)) {
                zones.push_back({&o, s.kind == Shape::Box ? s.half : Vec3{s.radius, s.radius, s.radius}});
                break;
            }
        }
    }
    auto over_zone = [&](const Vec3& p) {
        for (const Zone& z : zones) {
            const Vec3 l = z.o->rotation().inverse() * (p - z.o->position());
            if (std::fabs(l.x) <= z.half.x && std::fabs(l.z) <= z.half.z && z.o->position().y < feet.y) return true;
        }
        return false;
    };
    float best = std::numeric_limits<float>::max();
    for (int i = 0; i < 16; ++i) {
        const Vec3 d = turn_flat({0, 0, 1}, 90.0f + 22.5f * static_cast<float>(i));
        bool tried = false;
        for (const Vec3& t : edges_tried_) tried = tried || platform::dot(t, d) > 0.9f;
        if (tried) continue;
        for (float s = 0.5f; s <= 30.0f; s += 0.5f) {
            const Vec3 a = feet + kUp * 0.6f + d * (s - 0.5f);
            if (world->raycast(a, a + d * 0.5f, filter)) break;  // a wall
            const Vec3 p = feet + d * s;
            auto ground = world->raycast(p + kUp * 1.0f, p - kUp * 1.5f, filter);
            if (ground) continue;
            if (over_zone(p + d * 1.0f) && s < best) {
                best = s;
                edge_dir_ = d;
            }
            break;
        }
    }
    return best < std::numeric_limits<float>::max();
}

void AutoplayBot::run_fail(SceneObject& player, platform::ThirdPersonCharacter& character, float dt) {
    const Vec3 feet = player.position();
    if (!edge_found_) {
        edge_found_ = pick_edge(feet, player);
        if (!edge_found_) {
            // No edge over a fail zone in reach: walk sideways and hope for one.
            edge_dir_ = {1, 0, 0};
            edge_found_ = true;
        }
        progress_mark_ = feet;
        stuck_time_ = 0;
    }
    state_ = "to the edge";
    steer(edge_dir_, 1.0f);
    stuck_time_ += dt;
    if (stuck_time_ > 1.0f) {
        if (character.grounded() && flat_length(feet - progress_mark_) < 0.3f) {
            // Something is in the way: try another edge.
            edges_tried_.push_back(edge_dir_);
            edge_found_ = false;
        }
        stuck_time_ = 0;
        progress_mark_ = feet;
    }
}

}  // namespace autoplay
