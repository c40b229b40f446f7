// What the bot foresees of the obstacles: which of them are near the way, and
// where each will be at the planner's sample times (0, 0.1 s, 0.2 s, ...).
//
//   - A moving obstacle (swing, spinner, slider, shuttle) on the collider's
//     object or above it: its own forecast (obstacles::MovingObstacle), the
//     collider riding on it.
//   - A dynamic rigid body that knocks over (a rolling ball, a dropped
//     capsule): its velocity, a smoothed horizontal acceleration (speeding up
//     down a slope) and, while it is in the air, gravity, never below the
//     ground under it.
//   - The capsules the course's spawner is about to drop, at each of its drop
//     points, from its 5 s rhythm (its start and its drops are watched); and
//     the balls a launcher is about to shoot, from its frame counter. Each is
//     foreseen for a moment after it appears; then it is a body.
//   - Anything else that knocks over or carries a known hazard: the velocity
//     seen between two physics steps.
//
// `hits` answers whether a character standing somewhere would touch any of
// them at a sample time.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "autoplay/ObstacleShape.h"
#include "obstacles/Pose.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace platform {
class PhysicsWorld;
class RigidBody;
class Scene;
class SceneObject;
}  // namespace platform

namespace obstacles {
class ballz;
}

namespace autoplay {

class HazardForecast {
public:
    static constexpr float kSampleStep = 0.1f;  // s between the planner's look-ahead samples
    static constexpr float kRange = 30.0f;      // m around the character where obstacles are watched

    struct Hazard {
        platform::ObjectRef object;   // carries the collider
        platform::ObjectRef mover;    // whose motion moves it (may be the object itself)
        int motion = 0;               // how the mover moves (see HazardForecast.cpp)
        ObstacleShape shape;
        float reach = 0;              // bounding radius about the object's position
        platform::Vec3 last_position{};
        platform::Vec3 observed_velocity{};
        platform::Vec3 launch{};      // balls a launcher is about to make: their start velocity
        platform::Vec3 body_velocity{};      // bodies: velocity at the last step
        platform::Vec3 body_acceleration{};  // bodies: smoothed horizontal acceleration
        bool body_seen = false;
        // This step's forecast at the sample times: the mover's poses, the
        // collider's object riding on it at `rel_p` turned by `rel_q` (in the
        // mover's axes); or, when it does not ride, the object's own poses.
        int samples = 0;   // 0: not foreseen (gone)
        std::vector<obstacles::Pose> poses;
        bool rides = false;
        platform::Vec3 rel_p{};
        platform::Quat rel_q{};
    };

    // Whether something moves or knocks over: never a thing to jump onto.
    static bool is_obstacle(const platform::SceneObject& o);
    // A character (the player's or a racer), or part of one.
    static bool is_character(const platform::SceneObject& o);

    // Watches the running course's capsule spawner: when it starts and when it drops.
    void watch_drops(const platform::Scene& scene);
    // Finds the obstacles within kRange of `around` (keeping what was seen of those already watched).
    void collect(const platform::Scene& scene, const platform::Vec3& around);
    // Foresees every watched obstacle at `samples` sample times kSampleStep apart, from now.
    void predict(const platform::Scene& scene, int samples);

    // Whether a character of `radius` and `height` standing at `feet` would
    // come within `margin` of a watched obstacle at sample `k`.
    // (Each obstacle's pose at a sample is worked out the first time it is near.)
    bool hits(const platform::Vec3& feet, int k, float radius, float height, float margin);

    const std::vector<Hazard>& hazards() const { return hazards_; }
    // Where the last forecast put `obstacle` `seconds` from then (to the
    // sample step); false if it is not watched.
    bool expected_position(const platform::SceneObject& obstacle, float seconds, platform::Vec3& out) const;

private:
    // Game time of the course spawner's next drop (< 0: no spawner running).
    float next_drop(const platform::Scene& scene) const;
    // The poses `mover` (a moving obstacle) foresees at the sample times.
    const obstacles::Pose* forecast_of(const platform::SceneObject& mover, int samples);
    // After `predict`: what `hits` reads of each obstacle at each sample.
    void prepare_probes(int samples);

    std::vector<Hazard> hazards_;
    // What the objects seen by the last collect carry, by object id.
    struct Kinds {
        std::size_t components = 0;
        bool collider = false, box = false, solid = false, moving = false;
        const obstacles::ballz* launcher = nullptr;
        const platform::RigidBody* body = nullptr;
    };
    using KindsById = std::unordered_map<std::uint64_t, Kinds>;
    KindsById kinds_;

    // The steps of `collect`. What an object carries is looked up once per
    // collect (`seen`), reusing the last collect's answer while the object's
    // components are unchanged.
    const Kinds& kinds_of(const platform::SceneObject& o, KindsById& seen) const;
    // The moving obstacle on `o` or above it, if any.
    platform::SceneObject* mover_of(platform::SceneObject& o, KindsById& seen) const;
    // How a hazard's object is moved, and what kind of hazard it is.
    struct Carrier {
        platform::SceneObject* mover = nullptr;
        int motion = 0;
        bool box_hazard = false;
        bool solid_hazard = false;
    };
    // The capsules the course's spawner is about to drop.
    void collect_drops(const platform::Vec3& around, std::vector<Hazard>& found) const;
    // What one live object adds: its launcher's next balls and its colliders.
    void collect_object(const platform::Scene& scene, platform::SceneObject& o, const platform::Vec3& around,
                        KindsById& seen, std::vector<Hazard>& found) const;
    void collect_launch(const platform::Scene& scene, platform::SceneObject& o, const obstacles::ballz& launcher,
                        const platform::Vec3& around, std::vector<Hazard>& found) const;
    // The colliders of `o` that knock over or ride on a mover (keeping what
    // was seen of those already watched).
    void collect_colliders(platform::SceneObject& o, const Carrier& carrier, const platform::Vec3& around,
                           std::vector<Hazard>& found) const;

    // The steps of `predict`, one per kind of motion, at the moment it is asked.
    struct Moment {
        float clock = 0;       // game time, s
        float frame = 0;       // the frame's delta (1/60 s before the first)
        float physics_dt = 0;  // the fixed physics step, s
        platform::PhysicsWorld* world = nullptr;
        int samples = 0;
    };
    void foresee_drop(const platform::Scene& scene, const Moment& at, Hazard& h, const platform::Vec3& pm0,
                      const platform::Quat& qm0) const;
    void foresee_launch(const Moment& at, Hazard& h, const platform::SceneObject& o, const platform::Vec3& pm0) const;
    // An obstacle carried by its mover (a moving obstacle's forecast, a body, or the velocity seen).
    void foresee_carried(const Moment& at, Hazard& h, const platform::SceneObject& o, const platform::SceneObject& m,
                         const platform::Vec3& pm0, const platform::Quat& qm0);
    void foresee_body(const Moment& at, Hazard& h, const platform::SceneObject& m, const platform::Vec3& pm0,
                      const platform::Quat& qm0) const;
    // This step's forecasts of the moving obstacles, each asked once however
    // many watched colliders ride on it.
    struct MoverForecast {
        const platform::SceneObject* mover;
        std::vector<obstacles::Pose> poses;
    };
    std::vector<MoverForecast> mover_forecasts_;
    std::size_t mover_forecasts_used_ = 0;

    // The course's capsule spawner: when it was seen starting, and its last drop.
    platform::ObjectRef drop_spawner_;
    float drop_since_ = -1;
    float last_drop_ = -1;
    std::uint64_t drop_id_ = 0;   // newest capsule seen at a drop point

    // The pose of a hazard's collider object at sample k.
    static obstacles::Pose object_pose(const Hazard& h, int k);

    // One obstacle at one sample as `hits` tests it: sample-major, so a test
    // at one sample reads one run of memory.
    struct Probe {
        const Hazard* hazard = nullptr;
        int sample = 0;
        platform::Vec3 anchor;     // the mover's position (the object's, when it does not ride)
        float within = 0;          // the whole shape lies within this of the anchor
        float spread = 0;          // bounding radius about the shape's centre
        // Worked out when first needed:
        bool ready = false;
        platform::Vec3 position;   // the collider's object
        platform::Quat rotation;
        platform::Vec3 center;     // the shape's centre
        platform::Vec3 axis;       // capsule: its axis
        platform::Vec3 extent;     // box: half extents of its world-axis bounding box
        void make_ready();
    };
    std::vector<Probe> probes_;
    std::vector<int> probe_count_;   // per sample
    std::size_t probe_stride_ = 0;
};

}  // namespace autoplay
