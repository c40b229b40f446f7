/*
 * Sets up and tears down the Bullet world and runs one fixed sequence per step. Pending body
 * changes and moved objects go into Bullet, the simulation advances, results go back to the
 * objects, and contact reports are delivered last. The public methods only pass calls on to the
 * Impl or read its state.
 */
#include "platform/physics/physics_world.h"

#include <chrono>

#include "physics_world_impl.h"
#include "platform/core/services.h"
#include "platform/services/debug_log.h"

namespace platform {

using physics::to_bt;

PhysicsWorld::Impl::Impl(const PhysicsSettings& s) : settings(s) {
    world.setGravity(to_bt(s.gravity));
    world.getSolverInfo().m_numIterations = s.solver_iterations;
    // Only bodies that move get their bounds updated; the world wakes
    // every body it moves.
    world.setForceUpdateAllAabbs(false);
    // Bullet keeps this pointer; the filter is declared before the world, so it outlives it.
    world.getPairCache()->setOverlapFilterCallback(&filter);
}

// Constraints refer to bodies, so they go first. Everything must leave the world here, because the
// entries are destroyed before it.
PhysicsWorld::Impl::~Impl() {
    for (auto& [id, c] : constraints) {
        if (c.bt) world.removeConstraint(c.bt.get());
    }
    constraints.clear();
    for (Entry& e : entries) {
        for (Part& p : e.parts) {
            if (p.presence) world.removeRigidBody(p.body.get());
        }
    }
}

void PhysicsWorld::Impl::log(const SceneObject& o, const std::string& what) {
    if (DebugLog* l = o.scene().services().log) l->write("physics: " + o.path() + ": " + what);
}

void PhysicsWorld::Impl::step(Scene& scene, float step_dt) {
    dt = step_dt;
    flush();
    follow_transforms(scene);
    prepare_dynamics();
    // Takes in whatever the two calls above marked dirty, so the simulation starts from current
    // bodies.
    flush();
    const auto t0 = std::chrono::steady_clock::now();
    // With 0 substeps Bullet advances once by exactly step_dt, without interpolation.
    world.stepSimulation(step_dt, 0);
    bounds_stale = true;
    const auto t1 = std::chrono::steady_clock::now();
    move_free_bodies();
    step_seconds += std::chrono::duration<double>(t1 - t0).count();
    ++steps;
    write_back();
    // The pairs are taken before anything is dispatched; what the game
    // does in its contact hooks shows in the next step.
    collect_contacts();
    // Must follow the comparison in collect_contacts; this step's pairs become the ones the next
    // step compares with.
    prev_raw.swap(raw);
    dispatch();
}

// ---------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(const PhysicsSettings& settings) : impl_(std::make_unique<Impl>(settings)) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::of(const Scene& scene) { return scene.system<PhysicsWorld>(); }

const PhysicsSettings& PhysicsWorld::settings() const { return impl_->settings; }
Vec3 PhysicsWorld::gravity() const { return impl_->settings.gravity; }

double PhysicsWorld::bullet_step_seconds() const { return impl_->step_seconds; }
int PhysicsWorld::body_count() const { return impl_->world.getNumCollisionObjects(); }

void PhysicsWorld::physics_step(Scene& scene, float dt) { impl_->step(scene, dt); }

}  // namespace platform
