// A robot player: when enabled, it runs the player's character through the
// running course, steering it with the same move and jump input as the
// on-screen controls.
//
// Win mode: it asks the course's navigation mesh for the way from the
// character's feet to the course's target (the point beyond the finish,
// `Levels_targets` of the game manager) and follows it. Every physics step
// it looks `horizon` seconds ahead: HazardForecast says which obstacles are
// near the way and where each will be at the sample times (a moving
// obstacle's own forecast, a body's velocity, the spawner's and launchers'
// rhythm); LanePlanner weighs plans of the form "follow this lane to its n-th
// point, then stand" against it and picks one (see LanePlanner.h). The bot
// steers along the plan, slowing to stand where it ends. It jumps onto steps
// too high to walk, over low walls and gaps, and when it is stuck; stuck
// three times running, it tries a side of the way for a while.
//
// Fail mode: it looks for the nearest edge with a fail zone below and walks
// off it, so the course is lost on purpose.
//
// It acts only while a course runs: the game manager's touch controls are
// shown and a character tagged "Player" is live. While the character lies as
// a ragdoll it waits, then plans again from where the character stands up.
// Anything random (the side tried when stuck) comes from the scene's random service.
//
// Skill (Skill.h): the expert is the bot as above, its thumb doing at once
// exactly what it wants. A lesser skill looks less far ahead, may not weigh
// side lanes, steers at a point further down the way, and its thumb acts on
// what it wanted `reaction` seconds before, is moved only when that is off
// by more than a deadband, lands off by a wobble, and now and then presses a
// jump late. Its wobble and misjudged jumps come from a generator of its own,
// seeded from the scene's random service as each run starts, so a run stays
// what its seed makes it.
//
// `install` puts one bot on a kept object ("Autoplay", survives scene loads),
// so the executable can enable it from the start; `drive_command` answers the
// automation command {"cmd":"autoplay","on":true,"mode":"win"|"fail",
// "skill":"expert"|"casual"|"novice","skip_intro":true} (every key optional;
// the answer tells the bot's state).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "autoplay/HazardForecast.h"
#include "autoplay/LanePlanner.h"
#include "autoplay/Skill.h"
#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/drive_command.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"
#include "platform/services/random.h"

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

    // Plays at `skill` from now on (its look-ahead included); the expert at first.
    void use_skill(const Skill& skill);
    const Skill& skill() const { return skill_; }

    // The scene's bot; made on a kept root object "Autoplay" if there is none.
    static AutoplayBot& install(platform::Scene& scene);
    // The automation command "autoplay": its keys set the bot, the answer
    // tells its state ("on", "mode", "skill", "state", "jumps"); a key of the wrong
    // kind fails the command and changes nothing after it.
    static void drive_command(platform::Scene& scene, const platform::DriveArgs& args, platform::DriveAnswer& answer);

    // What it does now: "off", "waiting", "running", "holding", "dodging",
    // "to the edge".
    const std::string& state() const { return state_; }
    int jumps() const { return jumps_; }
    // Physics steps in which it held back for an obstacle.
    int holds() const { return holds_; }
    // Obstacles watched near the character now.
    int watched() const { return static_cast<int>(forecast_.hazards().size()); }
    // Where the last plan expected a watched obstacle to be `seconds` from then
    // (to the planner's sample step); false if it is not watched.
    bool expected_position(const platform::SceneObject& obstacle, float seconds, platform::Vec3& out) const {
        return forecast_.expected_position(obstacle, seconds, out);
    }

    void on_physics(float delta) override;
    void on_deactivated() override;

private:
    void release_input();
    void steer(const platform::Vec3& world_dir, float amount);
    bool racing(platform::SceneObject*& player, platform::ThirdPersonCharacter*& character);
    platform::NavSurface* surface_for(const platform::Vec3& at);
    void run_win(platform::SceneObject& player, platform::ThirdPersonCharacter& character, float dt);
    void run_fail(platform::SceneObject& player, platform::ThirdPersonCharacter& character, float dt);
    bool pick_edge(const platform::Vec3& feet, platform::SceneObject& player);
    void maybe_jump(platform::SceneObject& player, platform::ThirdPersonCharacter& character,
                    const platform::Vec3& dir, const platform::NavSurface* nav);
    // Does `next` (the thumb's move): steers, jumps, gets unstuck; the state it tells.
    void act(const LanePlanner::Move& next, platform::SceneObject& player, platform::ThirdPersonCharacter& character,
             const platform::Vec3& way_dir, const platform::NavSurface* nav, float dt);
    // Stuck against something while moving along `move`: jumps, and in the end goes round it.
    void unstick(platform::SceneObject& player, platform::ThirdPersonCharacter& character, const platform::Vec3& feet,
                 const platform::Vec3& move, const platform::NavSurface* nav, float dt);
    void press_jump();
    // A jump the bot judges right now: pressed, or (misjudged) pressed late.
    void judge_jump();
    // What the thumb does now of what the bot wants (see Skill).
    LanePlanner::Move thumb(const LanePlanner::Move& wish, float dt);
    // The thumb off the stick: nothing it wanted is left to do, no late jump pending.
    void lift_thumb();
    // A new run: the thumb starts off the stick, its generator seeded afresh.
    void start_thumb();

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

    // Obstacles near the way, and the plans weighed among them.
    HazardForecast forecast_;
    std::uint64_t collected_at_ = 0;
    bool collected_ = false;
    LanePlanner planner_;

    // Getting unstuck.
    platform::Vec3 progress_mark_{};
    float stuck_time_ = 0;
    int stuck_count_ = 0;
    int nudge_side_ = 0;       // the side of the way tried after getting stuck
    float nudge_time_ = 0;     // s left to try it
    std::uint64_t last_jump_step_ = 0;

    // The skill and its thumb.
    Skill skill_ = Skill::expert();
    std::deque<LanePlanner::Move> wishes_;   // what it wanted, oldest first, up to `reaction` old
    platform::Vec3 held_dir_{};
    bool holding_stick_ = false;
    platform::Random thumb_random_;
    float late_jump_in_ = -1;                // s until a misjudged jump is pressed (< 0: none)

    // Fail mode: the edge to walk off.
    bool edge_found_ = false;
    platform::Vec3 edge_dir_{};
    std::vector<platform::Vec3> edges_tried_;
};

}  // namespace autoplay
