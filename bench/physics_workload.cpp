// The physics workload: one course-like scene stepped headless through the
// engine (components, kinematic following, contact reports, pose write-back),
// and the same bodies stepped by Bullet alone, in the same program.
//
//   - 60 Hz, one physics step per frame, 3,000 frames timed after the scene
//     is built (building and the first frame are not timed).
//   - Gravity 9.8 down; every body: damping 0.1 / 0.1, sleeping thresholds
//     0.2 / 0.2, shape margin 0.04, restitution 0.
//   - Ground 200 x 1 x 20, top at y = 0, friction 1.
//   - Ten swinging arms, kinematic boxes 0.8 x 6 x 0.8 hanging below a pivot
//     at (-90 + 20 i, 6, 0), turned about X by the swinging balls' band logic
//     (-30 to -120 degrees at 60 deg/s); friction 0.5.
//   - Ten sliding boxes 2 x 1 x 2 at (-80 + 20 i, 0.55, -4), ping-pong over
//     +-3 m along X with a period of 2.5 s; friction 0.5.
//   - Ten trigger volumes 2 x 4 x 20 at (-77 + 20 i, 2.1, 0) counting enters
//     and exits (of anything solid: the sliding boxes pass through them too).
//   - N dynamic capsules, radius 0.5, cylinder 1, mass 1, friction 1, along Z,
//     pre-spawned in 9 rows.
//   - A spawner: every 5 s it removes the capsules below y = -10 and, if fewer
//     than N are alive, copies the capsule template once (one copy per
//     5 s, as the game's spawner releases them) at (-90, 4, -3) or (-90, 4, 3)
//     chosen by the seeded random.
//   - Each step every moving capsule's pose is written back into its object.
//
// Choices where the workload leaves room: the arms start at -30 degrees
// swinging towards -120; the sliders start at the middle of their run moving
// to +X; the first 5 s tick of the spawner is 5 s after the scene is built.
// The Bullet-alone run uses the same broadphase groups as the engine (trigger
// volumes meet kinematic and dynamic bodies; kinematic and still bodies do not
// meet each other), moves its kinematic bodies the same way, counts trigger
// enters and exits by comparing the touching pairs of consecutive steps and
// reads every active capsule's pose into an array.
//
// Counters: frame_us (whole frame), step_us (Bullet's stepSimulation inside
// it), overhead_pct (frame over step), enters, exits, alive at the end.
//
//   bin/physics_workload --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "physics_pile.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/physics/physics_world.h"

namespace {

using namespace platform;
using namespace physics_pile;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 3000;

// One timed run of the workload: wall time of the frames, Bullet's own step
// time inside them, the trigger counts and the capsules alive at the end.
struct WorkloadRun {
    double frame_s = 0, step_s = 0;
    int enters = 0, exits = 0, alive = 0;
};

// Runs the workload once per iteration and reports the last run per frame.
template <class Run>
void time_runs(benchmark::State& state, Run run) {
    const int n = static_cast<int>(state.range(0));
    WorkloadRun r;
    for (auto _ : state) {
        r = run(n);
        state.SetIterationTime(r.frame_s);
    }
    state.counters["frame_us"] = r.frame_s / kFrames * 1e6;
    state.counters["step_us"] = r.step_s / kFrames * 1e6;
    state.counters["overhead_pct"] = (r.frame_s / r.step_s - 1.0) * 100.0;
    state.counters["enters"] = r.enters;
    state.counters["exits"] = r.exits;
    state.counters["alive"] = r.alive;
}

WorkloadRun run_engine(int n) {
    Pile pile(n);
    PhysicsWorld& world = pile.world();
    const double step0 = world.bullet_step_seconds();
    const auto t0 = Clock::now();
    for (int f = 0; f < kFrames; ++f) pile.frame();
    WorkloadRun r;
    r.frame_s = std::chrono::duration<double>(Clock::now() - t0).count();
    r.step_s = world.bullet_step_seconds() - step0;
    r.enters = pile.enters();
    r.exits = pile.exits();
    r.alive = pile.alive();
    return r;
}

void BM_EngineFrame(benchmark::State& state) { time_runs(state, run_engine); }

// --- Bullet alone -----------------------------------------------------------------

constexpr int kGroupDynamic = 1, kGroupFixed = 2, kGroupTrigger = 4;

// The workload's bodies in a Bullet world of their own, and one frame of it.
class BulletScene {
public:
    explicit BulletScene(int n) : n_(n) {
        world_.setGravity({0, -9.8f, 0});
        world_.setForceUpdateAllAabbs(false);
        add_fixed_bodies();
        for (int k = 0; k < n_; ++k) {
            const Vec3 p = capsule_start(k, n_);
            spawn({p.x, p.y, p.z});
        }
        poses_.resize(bodies_.size() + 64);
    }
    ~BulletScene() {
        for (auto& b : bodies_) {
            if (b->isInWorld()) world_.removeRigidBody(b.get());
        }
    }
    BulletScene(const BulletScene&) = delete;
    BulletScene& operator=(const BulletScene&) = delete;

    void frame(bool timed) {
        clock_ += kStep;
        move_kinematics();
        const auto s0 = Clock::now();
        world_.stepSimulation(kStep, 0);
        if (timed) step_s_ += std::chrono::duration<double>(Clock::now() - s0).count();
        read_poses();
        count_trigger_pairs();
        if (clock_ >= next_spawn_) {
            next_spawn_ += kSpawnPeriod;
            respawn();
        }
    }
    void reset_counts() { enters_ = exits_ = 0; }

    double step_seconds() const { return step_s_; }
    int enters() const { return enters_; }
    int exits() const { return exits_; }
    int alive() const { return static_cast<int>(capsules_.size()); }

private:
    struct Pose {
        btVector3 p;
        btQuaternion q;
    };
    static constexpr int kKinematic = btCollisionObject::CF_KINEMATIC_OBJECT;
    static constexpr int kMaskFixed = kGroupDynamic | kGroupTrigger;

    btRigidBody* add(btCollisionShape* shape, const btTransform& at, float mass, float friction, int group, int mask,
                     int flags) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_friction = friction;
        info.m_restitution = 0;
        info.m_linearDamping = 0.1f;
        info.m_angularDamping = 0.1f;
        info.m_linearSleepingThreshold = 0.2f;
        info.m_angularSleepingThreshold = 0.2f;
        info.m_startWorldTransform = at;
        auto body = std::make_unique<btRigidBody>(info);
        // Bullet marks every massless body static; kinematic ones are not.
        int f = body->getCollisionFlags() | flags;
        if (flags & btCollisionObject::CF_KINEMATIC_OBJECT) f &= ~btCollisionObject::CF_STATIC_OBJECT;
        body->setCollisionFlags(f);
        body->setUserIndex(static_cast<int>(bodies_.size()));
        world_.addRigidBody(body.get(), group, mask);
        bodies_.push_back(std::move(body));
        return bodies_.back().get();
    }
    btCollisionShape* box(const btVector3& half) {
        shapes_.push_back(std::make_unique<btBoxShape>(half));
        shapes_.back()->setMargin(0.04f);
        return shapes_.back().get();
    }
    static btTransform arm_pose(int i, float deg) {
        const btQuaternion q(btVector3(1, 0, 0), deg * SIMD_PI / 180.0f);
        const btVector3 pivot(-90.0f + 20.0f * i, 6, 0);
        return btTransform(q, pivot + quatRotate(q, btVector3(0, -3, 0)));
    }
    // The ground, then each arm, slider and trigger volume in turn.
    void add_fixed_bodies() {
        add(box({100, 0.5f, 10}), btTransform(btQuaternion::getIdentity(), {0, -0.5f, 0}), 0, 1.0f, kGroupFixed,
            kMaskFixed, 0);
        btCollisionShape* arm_shape = box({0.4f, 3, 0.4f});
        btCollisionShape* slider_shape = box({1, 0.5f, 1});
        btCollisionShape* volume_shape = box({1, 2, 10});
        for (int i = 0; i < 10; ++i) {
            arms_.push_back(add(arm_shape, arm_pose(i, -30), 0, 0.5f, kGroupFixed, kMaskFixed, kKinematic));
            sliders_.push_back(add(slider_shape,
                                   btTransform(btQuaternion::getIdentity(), {-80.0f + 20.0f * i, 0.55f, -4}), 0, 0.5f,
                                   kGroupFixed, kMaskFixed, kKinematic));
            volumes_.push_back(add(volume_shape,
                                   btTransform(btQuaternion::getIdentity(), {-77.0f + 20.0f * i, 2.1f, 0}), 0, 0.5f,
                                   kGroupTrigger, kGroupDynamic | kGroupFixed,
                                   kKinematic | btCollisionObject::CF_NO_CONTACT_RESPONSE));
        }
    }
    void spawn(const btVector3& at) {
        capsules_.push_back(add(&capsule_, btTransform(btQuaternion::getIdentity(), at), 1, 1.0f, kGroupDynamic,
                                kGroupDynamic | kGroupFixed | kGroupTrigger, 0));
    }
    void move_kinematics() {
        for (int i = 0; i < 10; ++i) {
            arms_[i]->setWorldTransform(arm_pose(i, bands_[i].next(kStep)));
            arms_[i]->activate(true);
            btTransform t = sliders_[i]->getWorldTransform();
            t.getOrigin().setX(-80.0f + 20.0f * i + slide_offset(clock_));
            sliders_[i]->setWorldTransform(t);
            sliders_[i]->activate(true);
        }
    }
    void read_poses() {
        for (btRigidBody* c : capsules_) {
            if (!c->isActive()) continue;
            const btTransform& t = c->getWorldTransform();
            Pose& p = poses_[c->getUserIndex() % poses_.size()];
            p.p = t.getOrigin();
            p.q = t.getRotation();
        }
    }
    // Trigger pairs now against the last step.
    void count_trigger_pairs() {
        pairs_.clear();
        for (int i = 0, m = dispatcher_.getNumManifolds(); i < m; ++i) {
            const btPersistentManifold* mf = dispatcher_.getManifoldByIndexInternal(i);
            if (mf->getNumContacts() == 0) continue;
            const bool trig0 = mf->getBody0()->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE;
            const bool trig1 = mf->getBody1()->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE;
            if (!trig0 && !trig1) continue;
            std::uint64_t a = static_cast<std::uint32_t>(mf->getBody0()->getUserIndex());
            std::uint64_t b = static_cast<std::uint32_t>(mf->getBody1()->getUserIndex());
            if (a > b) std::swap(a, b);
            pairs_.push_back(a << 32 | b);
        }
        std::sort(pairs_.begin(), pairs_.end());
        std::size_t i = 0, j = 0;
        while (i < pairs_.size() || j < prev_pairs_.size()) {
            if (j == prev_pairs_.size() || (i < pairs_.size() && pairs_[i] < prev_pairs_[j])) {
                ++enters_;
                ++i;
            } else if (i == pairs_.size() || prev_pairs_[j] < pairs_[i]) {
                ++exits_;
                ++j;
            } else {
                ++i;
                ++j;
            }
        }
        prev_pairs_.swap(pairs_);
    }
    // The spawner's tick: the fallen capsules go, and one comes if there are
    // fewer than N.
    void respawn() {
        capsules_.erase(std::remove_if(capsules_.begin(), capsules_.end(),
                                       [&](btRigidBody* c) {
                                           if (c->getWorldTransform().getOrigin().y() >= -10.0f) return false;
                                           world_.removeRigidBody(c);
                                           return true;
                                       }),
                        capsules_.end());
        if (static_cast<int>(capsules_.size()) < n_) spawn({-90, 4, rng_() % 2 == 0 ? -3.0f : 3.0f});
    }

    const int n_;
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<btRigidBody*> arms_, sliders_, volumes_;
    std::vector<Band> bands_ = std::vector<Band>(10);
    btCapsuleShapeZ capsule_{0.5f, 1.0f};
    std::vector<btRigidBody*> capsules_;
    std::vector<Pose> poses_;
    std::mt19937_64 rng_{1};
    std::vector<std::uint64_t> pairs_, prev_pairs_;
    int enters_ = 0, exits_ = 0;
    float clock_ = 0, next_spawn_ = kSpawnPeriod;
    double step_s_ = 0;
};

WorkloadRun run_bullet(int n) {
    BulletScene scene(n);
    scene.frame(false);
    scene.reset_counts();
    const auto t0 = Clock::now();
    for (int f = 0; f < kFrames; ++f) scene.frame(true);
    WorkloadRun r;
    r.frame_s = std::chrono::duration<double>(Clock::now() - t0).count();
    r.step_s = scene.step_seconds();
    r.enters = scene.enters();
    r.exits = scene.exits();
    r.alive = scene.alive();
    return r;
}

void BM_BulletAlone(benchmark::State& state) { time_runs(state, run_bullet); }

}  // namespace

BENCHMARK(BM_EngineFrame)->Arg(100)->Arg(500)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletAlone)->Arg(100)->Arg(500)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
