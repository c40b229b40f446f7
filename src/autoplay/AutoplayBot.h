// A robot player: when enabled, it runs the player's character through the
// running course, steering it with the same move and jump input as the
// on-screen controls.
//
// Win mode: it asks the course's navigation mesh for the way from the
// character's feet to the course's target (the point beyond the finish,
// `Levels_targets` of the game manager) and follows it. Every physics step
// it looks `horizon` seconds ahead: it predicts where each swinging, sliding,
// spinning and rolling obstacle and each hazard near the way will be (from
// the obstacles' own motion rules, or from their velocity), and where the
// capsules the course drops and the balls a launcher shoots will appear
// (from the spawner's 5 s rhythm and the launcher's counter); it weighs plans
// of the form "follow this lane to its n-th point, then stand", where a lane
// is the way itself, the way shifted a metre or two to either side, or a
// short escape back or sideways. Of the plans that touch nothing it takes the
// one that gets furthest (the way itself on a tie); when none is safe, the
// one whose first touch comes latest. It jumps onto steps too high to walk,
// over low walls and gaps, and when it is stuck.
//
// Fail mode: it looks for the nearest edge with a fail zone below and walks
// off it, so the course is lost on purpose.
//
// It acts only while a course runs: the game manager's touch controls are
// shown and a character tagged "Player" is live. While the character lies as
// a ragdoll it waits, then plans again from where the character stands up.
// Anything random (the side tried when stuck) comes from the scene's random service.
//
// `install` puts one bot on a kept object ("Autoplay", survives scene loads),
// so the executable can enable it from the start; `drive_command` answers the
// automation command {"cmd":"autoplay","on":true,"mode":"win"|"fail",
// "skip_intro":true} (every key optional; the answer tells the bot's state).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace platform {
class Scene;
class SceneObject;
class NavSurface;
class ThirdPersonCharacter;
}  // namespace platform

namespace autoplay {

class AutoplayBot : public platform::Component {
public:
    enum class Mode : int { Win = 0, Fail = 1 };

    bool enabled = false;
    Mode mode = Mode::Win;
    bool skip_intro = false;   // press the intro's skip button when it shows
    float horizon = 3.5f;      // s looked ahead for obstacles
    float margin = 0.3f;       // m kept between the character and an obstacle

    static void describe(platform::Describer<AutoplayBot>& d) {
        d.field("enabled", &AutoplayBot::enabled);
        d.field("mode", &AutoplayBot::mode).names({"win", "fail"});
        d.field("skip_intro", &AutoplayBot::skip_intro);
        d.field("horizon", &AutoplayBot::horizon);
        d.field("margin", &AutoplayBot::margin);
    }

    // The scene's bot; made on a kept root object "Autoplay" if there is none.
    static AutoplayBot& install(platform::Scene& scene);
    // The automation command "autoplay"; false for any other command.
    static bool drive_command(platform::Scene& scene, const std::string& cmd, const std::string& line,
                              std::string* answer);

    // What it does now: "off", "waiting", "running", "holding", "dodging",
    // "to the edge".
    const std::string& state() const { return state_; }
    int jumps() const { return jumps_; }
    // Physics steps in which it held back for an obstacle.
    int holds() const { return holds_; }
    // Obstacles watched near the character now.
    int watched() const { return static_cast<int>(hazards_.size()); }
    // Where the last plan expected a watched obstacle to be `seconds` from then
    // (to the planner's sample step); false if it is not watched.
    bool expected_position(const platform::SceneObject& obstacle, float seconds, platform::Vec3& out) const;

    void on_physics(float delta) override;
    void on_deactivated() override;

    // An obstacle's shape and its predicted poses, as the planner sees them.
    struct Shape {
        enum Kind { Box, Sphere, Capsule } kind = Box;
        platform::Vec3 half{};     // box half extents (world scale)
        float radius = 0;          // sphere and capsule
        float half_length = 0;     // capsule: half the axis between the cap centres
        platform::Vec3 axis{0, 1, 0};  // capsule axis in the object's axes
        platform::Vec3 center{};   // offset in the object's axes (world scale)
    };
    struct Hazard {
        platform::ObjectRef object;   // carries the collider
        platform::ObjectRef mover;    // whose motion moves it (may be the object itself)
        int motion = 0;               // how the mover moves (see AutoplayBot.cpp)
        Shape shape;
        float reach = 0;              // bounding radius about the object's position
        platform::Vec3 last_position{};
        platform::Vec3 observed_velocity{};
        platform::Vec3 launch{};      // balls a launcher is about to make: their start velocity
        platform::Vec3 body_velocity{};      // bodies: velocity at the last step
        platform::Vec3 body_acceleration{};  // bodies: smoothed horizontal acceleration
        bool body_seen = false;
        // Poses at the planner's sample times (filled each step).
        std::vector<platform::Vec3> positions;
        std::vector<platform::Quat> rotations;
    };

private:
    void release_input();
    void steer(const platform::Vec3& world_dir, float amount);
    bool racing(platform::SceneObject*& player, platform::ThirdPersonCharacter*& character);
    platform::NavSurface* surface_for(const platform::Vec3& at);
    void collect_hazards(const platform::Vec3& around);
    void predict_hazards(float step, int samples);
    bool hits(const platform::Vec3& feet, int sample, float radius, float height) const;
    void run_win(platform::SceneObject& player, platform::ThirdPersonCharacter& character, float dt);
    void run_fail(platform::SceneObject& player, platform::ThirdPersonCharacter& character, float dt);
    bool pick_edge(const platform::Vec3& feet, platform::SceneObject& player);
    void maybe_jump(platform::SceneObject& player, platform::ThirdPersonCharacter& character,
                    const platform::Vec3& dir, const platform::NavSurface* nav);
    void press_jump();
    void watch_drops();
    // Game time of the course spawner's next drop (< 0: no spawner running).
    float next_drop() const;

    std::string state_ = "off";
    bool steering_ = false;
    int jumps_ = 0;
    int holds_ = 0;
    std::uint64_t step_ = 0;

    // The way to the target.
    std::vector<platform::Vec3> path_;
    std::uint64_t planned_at_ = 0;
    platform::ObjectRef planned_for_;   // the character object the path was made for
    platform::Vec3 planned_from_{};

    // Obstacles near the way.
    std::vector<Hazard> hazards_;
    std::uint64_t collected_at_ = 0;
    bool collected_ = false;

    // Getting unstuck.
    platform::Vec3 progress_mark_{};
    float stuck_time_ = 0;
    int stuck_count_ = 0;
    int nudge_side_ = 0;       // the side of the way tried after getting stuck
    float nudge_time_ = 0;     // s left to try it
    std::uint64_t last_jump_step_ = 0;

    // The course's capsule spawner: when it was seen starting, and its last drop.
    platform::ObjectRef drop_spawner_;
    float drop_since_ = -1;
    float last_drop_ = -1;
    std::uint64_t drop_id_ = 0;   // newest capsule seen at a drop point

    // Fail mode: the edge to walk off.
    bool edge_found_ = false;
    platform::Vec3 edge_dir_{};
    std::vector<platform::Vec3> edges_tried_;
};

}  // namespace autoplay
