/*
 * Moves a character by steering the velocity of a rigid body. Each physics step turns input into a
 * camera-relative direction, probes the ground, sets horizontal and vertical velocity, and then
 * turns the object. Jump presses from frames and physics steps meet in jump_wait_, which holds
 * them until the character is grounded or the time runs out. The object's position is the feet,
 * and the capsule starts step_height above them, so staying on the ground is the work of probe()
 * and on_physics(), not of contacts.
 */
#include "platform/character/third_person_character.h"

#include <algorithm>
#include <cmath>

#include "platform/character/animator.h"
#include "platform/core/camera.h"
#include "platform/physics/collider.h"
#include "platform/services/debug_log.h"
#include "platform/core/input.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/core/field_checks.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace platform {

namespace {
constexpr Vec3 kUp{0, 1, 0};
}  // namespace

Vec3 ThirdPersonCharacter::velocity() const {
    const RigidBody* rb = body_.get();
    return rb ? rb->velocity() : Vec3{};
}

void ThirdPersonCharacter::on_created() {
    SceneObject& o = object();
    Scene& sc = scene();
    const char* cls = "ThirdPersonCharacter";
    keep_at_least(*this, cls, "radius", radius, 0.05f);
    keep_at_least(*this, cls, "step_height", step_height, 0.0f);
    // Checked after radius and step_height because its minimum is computed from them.
    keep_at_least(*this, cls, "height", height, 2 * radius + step_height);
    keep_at_least(*this, cls, "mass", mass, 0.1f);
    keep_at_least(*this, cls, "move_speed", move_speed, 0.0f);
    keep_at_least(*this, cls, "acceleration", acceleration, 0.0f);
    keep_at_least(*this, cls, "jump_speed", jump_speed, 0.0f);
    keep_at_least(*this, cls, "ground_snap", ground_snap, 0.0f);
    keep_at_least(*this, cls, "max_slope", max_slope, 0.0f);
    auto* cap = o.get<CapsuleCollider>();
    if (!cap) cap = &sc.add_component<CapsuleCollider>(o);
    const float r = std::max(radius, 0.05f);
    const float body = std::max(height - step_height, 2 * r);
    cap->radius = r;
    cap->height = body;
    cap->axis = 1;
    // Leaves the lowest step_height free so that small ledges pass beneath. With height 1.8 and
    // step_height 0.3, the capsule is 1.5 long, centred at 1.05, and spans 0.3 to 1.8.
    cap->center = {0, height - body * 0.5f, 0};
    cap->is_trigger = false;
    // No friction: the character steers its own velocity and slides along walls.
    cap->has_material = true;
    cap->friction = 0;
    cap->bounciness = 0;
    cap->changed();

    auto* rb = o.get<RigidBody>();
    if (!rb) rb = &sc.add_component<RigidBody>(o);
    rb->mass = std::max(mass, 0.1f);
    rb->freeze_rotation = true;
    rb->continuous = true;
    rb->is_kinematic = false;
    rb->linear_damping = 0;
    rb->use_gravity = true;
    body_ = Ref<RigidBody>(rb);
}

void ThirdPersonCharacter::on_activated() {
    grounded_ = false;
    jump_wait_ = 0;
    no_snap_ = 0;
    move_dir_ = {};
    if (RigidBody* rb = body_.get()) {
        rb->set_velocity({});
        rb->set_angular_velocity({});
    }
}

// Both on_frame() and on_physics() can report the same press. The frame number lets it count once,
// so a second physics step in that frame cannot arm another jump after the first was used.
void ThirdPersonCharacter::latch_jump() {
    const std::uint64_t frame = scene().clock().frame;
    if (press_frame_ == frame) return;
    press_frame_ = frame;
    jump_wait_ = jump_buffer;
}

bool ThirdPersonCharacter::accepts_input() const {
    const SceneObject* c = controls.get();
    return !c || c->live();
}

void ThirdPersonCharacter::on_frame(float delta) {
    // A press in a frame that ran no physics step is kept for the next one;
    // one made while the game stands still (pause) is not.
    if (delta <= 0) return;
    if (const Input* in = services().input; in && in->jump && accepts_input()) latch_jump();
}

Vec3 ThirdPersonCharacter::camera_relative(float x, float y) const {
    const SceneObject* cam = camera.get();
    if (!cam)
        if (const Camera* c = drawing_camera(scene())) cam = &c->object();
    Vec3 f{0, 0, 1};
    if (cam) {
        const Vec3 cf = cam->forward();
        const Vec3 flat{cf.x, 0, cf.z};
        if (length(flat) > 1e-4f) {
            f = normalized(flat);
        } else {
            // Looking straight down: the camera's up is its forward on the ground.
            const Vec3 cu = cam->up();
            if (length(Vec3{cu.x, 0, cu.z}) > 1e-4f) f = normalized(Vec3{cu.x, 0, cu.z});
        }
    }
    // A quarter turn of f on the ground: forward +Z gives right +X.
    const Vec3 right{f.z, 0, -f.x};
    return right * x + f * y;
}

// Looks for ground with a ray under the middle, then with a sphere for what the ray misses near
// the rim. A rim hit replaces the middle one only if it is walkable, higher and within step reach.
// found and steep can both be set, when the middle is steep but the rim is not.
ThirdPersonCharacter::Ground ThirdPersonCharacter::probe() const {
    Ground g;
    PhysicsWorld* world = PhysicsWorld::of(scene());
    if (!world) return g;
    const Vec3 feet = object().position();
    const float r = std::max(radius, 0.05f);
    // Narrower than the capsule, so a wall touching the character's side stays out of the sweep.
    const float probe_r = r * 0.9f;
    const Vec3 start = feet + kUp * (step_height + r);
    const float min_up = std::cos(clampf(max_slope, 0.0f, 89.0f) * kPi / 180.0f) - 1e-3f;
    QueryFilter filter;
    filter.ignore = &object();

    // Straight below the middle.
    if (auto hit = world->raycast(start, feet - kUp * ground_snap, filter)) {
        if (hit->normal.y >= min_up) {
            g.found = true;
            g.y = hit->point.y;
            g.normal = hit->normal;
        } else {
            g.steep = true;
            g.steep_normal = hit->normal;
        }
    }
    // Under the rim: step edges and the ground beside a gap.
    const float travel = step_height + r - probe_r + ground_snap;
    if (auto hit = world->sphere_cast(start, start - kUp * travel, probe_r, filter)) {
        const Vec3 c = hit->point;
        if (!g.found || c.y > g.y + 0.01f) {
            // The sphere's normal at an edge is slanted, so a second ray is dropped slightly
            // beyond the contact to read the real height and normal of the surface there.
            Vec3 out{c.x - start.x, 0, c.z - start.z};
            out = length(out) > 1e-4f ? normalized(out) : Vec3{};
            const Vec3 from = c + out * 0.03f + kUp * (step_height + 0.05f);
            auto top = world->raycast(from, c - kUp * 0.1f, filter);
            if (top && top->normal.y >= min_up && top->point.y - feet.y <= step_height + 0.02f &&
                (!g.found || top->point.y > g.y)) {
                g.found = true;
                g.y = top->point.y;
                g.normal = top->normal;
            } else if (!g.found && hit->normal.y < min_up) {
                g.steep = true;
                g.steep_normal = hit->normal;
            }
        }
    }
    return g;
}

void ThirdPersonCharacter::on_physics(float dt) {
    RigidBody* rb = body_.get();
    if (!rb || dt <= 0) return;
    const Input* in = accepts_input() ? services().input : nullptr;
    // Losing input also drops a waiting jump, so it does not fire when control returns.
    if (!in) jump_wait_ = 0;
    if (in && in->jump) latch_jump();

    Vec3 move = in ? camera_relative(clampf(in->move_x, -1, 1), clampf(in->move_y, -1, 1)) : Vec3{};
    if (length(move) > 1) move = normalized(move);

    const Ground g = probe();
    const Vec3 feet = object().position();
    const Vec3 v = rb->velocity();
    grounded_ = no_snap_ <= 0 && g.found && feet.y - g.y <= ground_snap && g.y - feet.y <= step_height + 0.05f;
    ground_normal_ = grounded_ ? g.normal : kUp;
    if (g.steep && !grounded_) {
        // No running up ground too steep to stand on.
        Vec3 away{g.steep_normal.x, 0, g.steep_normal.z};
        if (length(away) > 1e-4f) {
            away = normalized(away);
            const float into = dot(move, away);
            // Removes only the part of the move that points into the slope; movement along it
            // stays.
            if (into < 0) move -= away * into;
        }
    }
    move_dir_ = move;

    // Steer the horizontal velocity; what pushed the body fades at the same rate.
    Vec3 flat{v.x, 0, v.z};
    const float accel = grounded_ ? acceleration : acceleration * air_control;
    Vec3 change = move * move_speed - flat;
    const float most = accel * dt;
    // Limits the change per step: an acceleration of 20 with dt 0.02 allows 0.4.
    if (length(change) > most) change = normalized(change) * most;
    flat += change;

    float vy = v.y;
    if (grounded_) {
        // Along the ground, and the feet drawn to it (half the gap each step).
        const Vec3 n = g.normal;
        // Keeps the velocity in the ground plane: with normal (-0.6, 0.8, 0) and 4 along X, vy is
        // 3. The lower bound on n.y keeps the division from blowing up.
        vy = -(n.x * flat.x + n.z * flat.z) / std::max(n.y, 0.1f);
        vy += clampf((g.y - feet.y) * 0.5f / dt, -8.0f, 8.0f);
        if (jump_wait_ > 0) {
            vy = jump_speed;
            jump_wait_ = 0;
            // Keeps the character ungrounded for a quarter second; otherwise the next probe, still
            // within ground_snap, would pull it back down.
            no_snap_ = 0.25f;
            grounded_ = false;
        }
    }
    jump_wait_ = std::max(0.0f, jump_wait_ - dt);
    no_snap_ = std::max(0.0f, no_snap_ - dt);
    // The flags should be opposites, since grounded steps set vy themselves; equal flags mean
    // gravity needs switching.
    if (rb->use_gravity == grounded_) rb->set_use_gravity(!grounded_);
    rb->set_velocity({flat.x, vy, flat.z});

    // Turn towards the move direction.
    if (length(move) > 0.05f) {
        const Vec3 f = object().forward();
        const float yaw = yaw_degrees(f);
        const float want = yaw_degrees(move);
        // Wrapping picks the shorter way round: from 170 to -170 is a turn of 20, not -340.
        const float turn = wrap180(want - yaw);
        if (std::fabs(turn) > 0.01f) {
            const float step = std::max(turn_speed, 0.0f) * dt;
            const float next = std::fabs(turn) <= step ? want : yaw + (turn > 0 ? step : -step);
            object().set_rotation(Quat::axis_angle(kUp, next));
        }
    }
    if (auto* anim = object().get<Animator>()) anim->report_ground(grounded_);
}

}  // namespace platform
