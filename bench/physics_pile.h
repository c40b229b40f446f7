// The physics workload's scene in the engine (see physics_workload.cpp for
// the numbers it follows): a ground, ten swinging arms, ten sliding boxes,
// ten counting trigger volumes, N capsules and a spawner that keeps N alive.
// Shared by the benchmark and the golden-hash test, so that what is timed is
// what is checked.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/headless_services.h"
#include "platform/core/class_info.h"
#include "platform/physics/collider.h"
#include "platform/runtime/engine_components.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace physics_pile {

using namespace platform;

// Used both as the time passed to each run_frame and as the scene clock's fixed step, so a frame
// is meant to carry exactly one physics step. Changing one use without the other breaks that
// pairing.
constexpr float kStep = 1.0f / 60.0f;
constexpr float kSwingSpeed = 60.0f;  // deg/s
constexpr float kSlideHalf = 3.0f;    // m
constexpr float kSlidePeriod = 2.5f;  // s
constexpr float kSpawnPeriod = 5.0f;  // s

// Centre X of column c when n capsules stand nine to a column, the column count rounded up. For n
// = 100 that is 108 / 9 = 12 columns, each 190 / 12 = 15.83 m wide, so column 0 is centred at
// -87.08. n must be at least 1, since 0 gives no columns to divide by.
inline float column_x(int c, int n) {
    const int columns = (n + 8) / 9;
    return -95.0f + (190.0f / static_cast<float>(columns)) * (static_cast<float>(c) + 0.5f);
}
inline Vec3 capsule_start(int k, int n) {
    const int c = k / 9, r = k % 9;
    return {column_x(c, n), 0.75f + 0.25f * static_cast<float>(c % 2), -8.8f + 2.2f * static_cast<float>(r)};
}

// The swinging balls' band: turn towards the other end once past one.
struct Band {
    float angle = -30.0f, dir = -1.0f;
    // The limits are tested before the step, and exactly at a limit the old direction holds. The
    // angle therefore overshoots by up to a step: at about 1 degree per frame it reaches roughly
    // -121 before turning back.
    float next(float dt) {
        if (angle > -30.0f) {
            dir = -1;
        } else if (angle < -120.0f) {
            dir = 1;
        }
        angle += dir * dt * kSwingSpeed;
        return angle;
    }
};

inline float slide_offset(float t) {
    const float speed = 4.0f * kSlideHalf / kSlidePeriod;
    return ping_pong(t * speed + kSlideHalf, 2.0f * kSlideHalf) - kSlideHalf;
}

class WorkloadArm : public Component {
public:
    Band band;
    void on_frame(float dt) override { object().set_euler({band.next(dt), 0, 0}); }
    static void describe(Describer<WorkloadArm>&) {}
};

class WorkloadSlider : public Component {
public:
    // center_x has to match the X the object is placed at, because each frame computes X afresh
    // from it and would otherwise make the box jump.
    float center_x = 0, t = 0;
    void on_frame(float dt) override {
        t += dt;
        Vec3 p = object().position();
        p.x = center_x + slide_offset(t);
        object().set_position(p);
    }
    static void describe(Describer<WorkloadSlider>& d) {
        d.field("center_x", &WorkloadSlider::center_x);
        d.field("t", &WorkloadSlider::t);
    }
};

// Counts what enters and leaves its trigger volume.
class WorkloadCounter : public Component {
public:
    int enters = 0, exits = 0;
    void on_trigger_enter(SceneObject&) override { ++enters; }
    void on_trigger_exit(SceneObject&) override { ++exits; }
    static void describe(Describer<WorkloadCounter>& d) {
        d.field("enters", &WorkloadCounter::enters);
        d.field("exits", &WorkloadCounter::exits);
    }
};

class WorkloadSpawner : public Component {
public:
    ObjectRef capsule_template;
    int target = 0;
    std::vector<ObjectRef> alive;
    // The period is also the initial delay, so the first Tick comes after 5 s; a run of 3,000
    // frames (50 s) has about ten.
    void on_first_frame() override { invoke_repeating("Tick", kSpawnPeriod, kSpawnPeriod); }
    void Tick() {
        // Pruning comes first so that the count below covers only survivors. The predicate also
        // destroys fallen capsules, which works because remove_if calls it exactly once per
        // element; references whose object is already gone are just dropped.
        alive.erase(std::remove_if(alive.begin(), alive.end(),
                                   [&](const ObjectRef& r) {
                                       SceneObject* o = r.get();
                                       if (!o) return true;
                                       if (o->position().y >= -10.0f) return false;
                                       scene().destroy(*o);
                                       return true;
                                   }),
                    alive.end());
        if (static_cast<int>(alive.size()) >= target || !capsule_template) return;
        // The draw follows the early return, so a tick that spawns nothing leaves the random
        // sequence where it was.
        const Vec3 at = services().random->range(0, 2) == 0 ? Vec3{-90, 4, -3} : Vec3{-90, 4, 3};
        SceneObject& c = scene().instantiate(*capsule_template, at, capsule_template->rotation());
        c.set_active(true);
        alive.push_back(c.ref());
    }
    static void describe(Describer<WorkloadSpawner>& d) {
        d.field("capsule_template", &WorkloadSpawner::capsule_template);
        d.field("target", &WorkloadSpawner::target);
        // This string is the one given to invoke_repeating, so the two must change together.
        d.op("Tick", &WorkloadSpawner::Tick);
    }
};

inline BoxCollider& box_collider(Scene& s, SceneObject& o, const Vec3& size, float friction, bool trigger = false) {
    auto& c = s.add_component<BoxCollider>(o);
    c.size = size;
    c.is_trigger = trigger;
    c.set_material(friction, 0);
    return c;
}

// The pile of `n` capsules, built and through its first frame (bodies in the
// world); frame() runs one more. Seeded random 1, as the workload says.
class Pile {
public:
    // Component types are registered before the scene is made, and the physics system is added
    // before any object exists.
    explicit Pile(int n) : env_(1) {
        register_engine_components(registry_);
        registry_.add<WorkloadArm>("WorkloadArm");
        registry_.add<WorkloadSlider>("WorkloadSlider");
        registry_.add<WorkloadCounter>("WorkloadCounter");
        registry_.add<WorkloadSpawner>("WorkloadSpawner");
        scene_ = std::make_unique<Scene>(registry_, env_.services);
        Scene& scene = *scene_;
        PhysicsSettings settings;
        settings.gravity = {0, -9.8f, 0};
        settings.linear_sleep_threshold = 0.2f;
        settings.angular_sleep_threshold = 0.2f;
        settings.shape_margin = 0.04f;
        settings.default_bounciness = 0;
        scene.add_system(std::make_unique<PhysicsWorld>(settings));
        scene.clock().fixed_step = kStep;

        SceneObject& root = scene.create_object("Course");
        SceneObject& ground = scene.create_object("Ground", &root);
        ground.set_position({0, -0.5f, 0});
        box_collider(scene, ground, {200, 1, 20}, 1.0f);
        for (int i = 0; i < 10; ++i) {
            SceneObject& arm = scene.create_object("Arm_" + std::to_string(i), &root);
            arm.set_position({-90.0f + 20.0f * i, 6, 0});
            // Equal to Band's starting angle, so the first frame turns the arm by one step instead
            // of a jump.
            arm.set_euler({-30, 0, 0});
            // Shifting the 6 m box down by half its length puts its top at the object's origin,
            // which makes that origin the pivot.
            box_collider(scene, arm, {0.8f, 6, 0.8f}, 0.5f).center = {0, -3, 0};
            scene.add_component<WorkloadArm>(arm);

            SceneObject& slider = scene.create_object("Slider_" + std::to_string(i), &root);
            slider.set_position({-80.0f + 20.0f * i, 0.55f, -4});
            box_collider(scene, slider, {2, 1, 2}, 0.5f);
            scene.add_component<WorkloadSlider>(slider).center_x = -80.0f + 20.0f * i;

            SceneObject& volume = scene.create_object("Volume_" + std::to_string(i), &root);
            // Each volume sits 3 m to the +X side of its slider's centre. For i = 0 it spans x =
            // -78 to -76, so the slider is inside at x = -77 and clear of it at -83, adding to the
            // counts on every pass.
            volume.set_position({-77.0f + 20.0f * i, 2.1f, 0});
            box_collider(scene, volume, {2, 4, 20}, 0.5f, true);
            counters_.push_back(&scene.add_component<WorkloadCounter>(volume));
        }
        SceneObject& tmpl = scene.create_object("CapsuleTemplate", &root);
        // The template stays inactive and serves only for copying; each copy is switched on after
        // it is made.
        tmpl.set_active(false);
        {
            auto& cap = scene.add_component<CapsuleCollider>(tmpl);
            cap.radius = 0.5f;
            // Measured end to end: a 1 m cylinder plus two caps of radius 0.5.
            cap.height = 2.0f;
            cap.axis = 2;
            cap.set_material(1.0f, 0);
            auto& rb = scene.add_component<RigidBody>(tmpl);
            rb.mass = 1;
            rb.linear_damping = 0.1f;
            rb.angular_damping = 0.1f;
        }
        SceneObject& spawner_obj = scene.create_object("Spawner", &root);
        spawner_ = &scene.add_component<WorkloadSpawner>(spawner_obj);
        spawner_->capsule_template = tmpl.ref();
        spawner_->target = n;
        scene.build(root);
        for (int k = 0; k < n; ++k) {
            SceneObject& c = scene.instantiate(tmpl, capsule_start(k, n), {});
            c.set_active(true);
            // The spawner must know the starting capsules, or its first Tick would see too few and
            // add one although n are present.
            spawner_->alive.push_back(c.ref());
        }
        frame();  // first frames; bodies enter the world
        // Overlaps reported while the scene starts up are dropped, so the totals cover later
        // frames only.
        for (auto* c : counters_) c->enters = c->exits = 0;
    }

    void frame() {
        scene_->run_frame(kStep);
        env_.input.end_frame();
    }

    Scene& scene() { return *scene_; }
    PhysicsWorld& world() { return *PhysicsWorld::of(*scene_); }
    int enters() const { return sum(&WorkloadCounter::enters); }
    int exits() const { return sum(&WorkloadCounter::exits); }
    // Fallen capsules leave the list only in Tick, so this can include ones that dropped below y =
    // -10 since the last tick.
    int alive() const { return static_cast<int>(spawner_->alive.size()); }

private:
    int sum(int WorkloadCounter::*field) const {
        int total = 0;
        for (auto* c : counters_) total += c->*field;
        return total;
    }

    // Members are destroyed in reverse order, so the scene goes before the registry and services
    // it was built on. Keep scene_ declared after both.
    ComponentRegistry registry_;
    HeadlessServices env_;
    std::unique_ptr<Scene> scene_;
    // Plain pointers to components added through the scene; they are not owned here and are of use
    // only while scene_ lives.
    std::vector<WorkloadCounter*> counters_;
    WorkloadSpawner* spawner_ = nullptr;
};

}  // namespace physics_pile
