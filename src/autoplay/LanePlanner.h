// The bot's choice of where to go in the next few seconds, worked out on its
// own from the way ahead, the character's pace and a test of whether a spot
// is touched by an obstacle at a sample time. It needs no scene.
//
// Lanes: the way itself, the way shifted 1 m and 2 m to either side (reached
// on a slant, and only as far as the ground goes), and short straight escapes
// back and sideways (180, +-90, +-135 degrees from the heading). A plan is
// "follow lane l to its point m, then stand": at the character's pace it is
// at the lane's point reached by then at each sample time, and after point m
// it stands there; standing at once (m = 0) is the same plan on every lane,
// the character sliding on while it brakes.
//
// Of the plans that touch nothing it takes the one that gets furthest along
// the way (less 0.3 per metre off it; an escape counts what it makes along the
// heading, less 1), the way itself on a tie; when none is safe, the one whose
// first touch comes latest, then the one touched at fewest samples. After the
// character got stuck, the lanes 2 m to the side being tried are preferred.
//
// Told not to plan lanes, it weighs only the way itself: run on, or stand.
//
// Lanes are weighed in the order above, and a lane none of whose plans could
// beat the best plan so far is not laid at all: with the way clear to the end
// of the look-ahead, only the way itself is weighed. While the best plan so
// far is safe, a side lane's ground is asked about only as far as its
// furthest safe stop that would beat it (the choice is the same as if every
// lane were laid in full; only the asking is spared).
#pragma once

#include <functional>
#include <vector>

#include "platform/core/math.h"

namespace autoplay {

class LanePlanner {
public:
    static constexpr float kPlanStep = 0.4f;  // m between the stopping points of the forward plans

    // What the planner is told about the character and the look-ahead.
    struct Situation {
        platform::Vec3 feet{};
        platform::Vec3 heading{0, 0, 1};   // ground direction the way leaves in
        platform::Vec3 velocity{};         // now, on the ground
        float speed = 1;                   // m/s when it runs
        float brake = 1;                   // m/s^2 when it stops
        float horizon = 3.5f;              // s looked ahead
        int samples = 36;                  // sample times 0, sample_step, ...
        float sample_step = 0.1f;
        int favoured_side = 0;             // -1 / +1: the side of the way tried after getting stuck; 0: none
        bool side_lanes = true;            // false: only the way itself (run on or stand), no side lanes or escapes
    };
    // Whether a spot is ground the character can walk on.
    using Walkable = std::function<bool(const platform::Vec3&)>;
    // Whether the character standing at a spot is touched at sample k.
    using Touched = std::function<bool(const platform::Vec3& feet, int k)>;

    struct Lane {
        std::vector<platform::Vec3> points;  // points[0] = feet
        std::vector<float> arc;              // distance travelled to each point
        float lateral = 0;                   // m to the side of the way (0 on the way and the escapes)
        platform::Vec3 escape{};             // escapes: their direction
    };
    struct Plan {
        int lane = -1;
        int stop = 0;         // the lane's point it stands at
        int first_hit = -1;   // first sample touched; `samples` when none is
        int hit_count = 0;    // samples touched
        float score = -1e9f;  // how far it gets
    };
    enum class Verdict { Running, Holding, Dodging };
    // What to do now to follow the chosen plan.
    struct Move {
        platform::Vec3 direction{};
        float amount = 0;     // of the full move input
        Verdict verdict = Verdict::Holding;
    };

    // Lays the lanes along `way` (way[0] = the feet) and weighs their plans; the best one.
    Plan choose(const std::vector<platform::Vec3>& way, const Situation& s, const Walkable& walkable,
                const Touched& touched);
    // How to move for `plan`.
    Move follow(const Plan& plan, const Situation& s) const;

    // The lanes laid by the last choice (Plan::lane counts in these).
    const std::vector<Lane>& lanes() const { return lanes_; }
    // How far the forward plans reach: the way, or what the horizon allows.
    float reach() const { return reach_; }

private:
    // The newest lane's tests start afresh.
    void start_weighing(const Situation& s);
    // Whether the plan "the newest lane to point m, then stand" is touched at sample k.
    bool hit(int m, int k, const Situation& s, const Touched& touched);
    static float score_of(const Lane& lane, int m, const Situation& s);
    // Weighs every plan of the newest lane against `best`.
    void weigh_lane(const Situation& s, const Touched& touched, Plan& best);
    // Weighs the newest lane, a side lane not yet checked against the ground,
    // against a safe `best`; cuts it where the ground ends or where it stops
    // mattering, drops it if nothing of it can win.
    void weigh_on_ground(const Situation& s, const Walkable& walkable, const Touched& touched, Plan& best);
    // The newest lane's furthest safe stop up to `top` that scores more than
    // `score`; -1 if there is none.
    int furthest_safe_above(int top, float score, const Situation& s, const Touched& touched);

    std::vector<Lane> lanes_;
    float reach_ = 0;
    // The newest lane while it is weighed: the point each sample reaches when
    // running on, and whether the character at point j is touched at sample k
    // (-1: not asked yet).
    std::vector<int> reached_;
    std::vector<signed char> touched_;
};

}  // namespace autoplay
