// How fast a computer racer runs: its own top speed (the NavAgent's speed
// as the scene sets it) times the pace of the course being raced, and a
// stagger when a moving obstacle strikes it.
//
// Course pace: `Course_pace[course index]` percent of the racer's own speed
// (100 where the array has no entry), so later courses have quicker racers.
//
// Stagger: a racer that a moving obstacle strikes, while it runs, stumbles
// for `stagger_s` seconds at `stagger_speed` of its pace, then runs on; for
// `recover_s` after that it cannot be staggered again, so one swing does not
// hold it. A moving obstacle is a solid body or trigger that knocks the
// player over (fall_collider, fall_collider_Balls, fall_collider_capsule) or
// a sliding block, and that moves: it or an object above it carries a
// moving obstacle's rule (swing, spinner, slider, shuttle, chaser), or it is
// a falling or rolling body. Still hazards (floor traps) do not count. A hit
// racer starts no flow of the game: the knock-overs stay the player's.
//
// Checked every physics step with an overlap of the racer's capsule, only
// while the racer has a target.
#pragma once

#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace platform {
class NavAgent;
}

namespace play {

class Racer_pace : public platform::Component {
public:
    std::vector<int> Course_pace;  // by course index: percent of the racer's own speed
    float stagger_s = 1.0f;            // seconds of stumbling after a hit
    float stagger_speed = 0.15f;       // share of the pace while stumbling
    float recover_s = 0.6f;            // seconds after a stagger in which no new one starts
    float capsule_radius = 0.35f;      // m, the racer's body as the obstacles find it
    float capsule_height = 1.8f;       // m, whole length, standing on the object's origin

    // Whether the racer is stumbling now.
    bool staggered() const { return stagger_left_ > 0; }
    int staggers() const { return staggers_; }  // since the scene loaded
    // Starts a stagger now (as a hit does), unless one is on or just ended.
    void stagger();

    void on_created() override;
    void on_activated() override;  // a racer placed anew starts fresh
    void on_physics(float delta) override;

    static void describe(platform::Describer<Racer_pace>& d);

private:
    bool struck() const;
    void apply_speed(platform::NavAgent& agent) const;

    float own_speed_ = -1;  // the NavAgent's speed as the scene set it
    float stagger_left_ = 0;
    float recover_left_ = 0;
    int staggers_ = 0;
};

}  // namespace play
