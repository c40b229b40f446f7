#include "autoplay/LanePlanner.h"

#include <algorithm>
#include <cmath>

#include "autoplay/geometry.h"

namespace autoplay {

using platform::Vec3;

namespace {

// A polyline with its segment lengths worked out once: `at` walks it exactly
// as `along` does.
class Walk {
public:
    explicit Walk(const std::vector<Vec3>& line) : line_(line) {
        for (std::size_t i = 1; i < line.size(); ++i) seg_.push_back(platform::distance(line[i - 1], line[i]));
    }
    Vec3 at(float s) const {
        if (line_.empty()) return {};
        for (std::size_t i = 1; i < line_.size(); ++i) {
            const float seg = seg_[i - 1];
            if (s <= seg) return seg > 1e-5f ? line_[i - 1] + (line_[i] - line_[i - 1]) * (s / seg) : line_[i];
            s -= seg;
        }
        return line_.back();
    }
    float length() const {
        float l = 0;
        for (float s : seg_) l += s;
        return l;
    }

private:
    const std::vector<Vec3>& line_;
    std::vector<float> seg_;
};

}  // namespace

namespace {

// An escape is five plan steps long and scores what it makes along the
// heading less 1: never more than this (with room for rounding).
constexpr float kEscapeScoreAtMost = 5 * LanePlanner::kPlanStep - 1.0f + 0.01f;

void measure(LanePlanner::Lane& lane) {
    lane.arc.assign(lane.points.size(), 0.0f);
    for (std::size_t i = 1; i < lane.points.size(); ++i)
        lane.arc[i] = lane.arc[i - 1] + platform::distance(lane.points[i - 1], lane.points[i]);
}

}  // namespace

LanePlanner::Plan LanePlanner::choose(const std::vector<Vec3>& way, const Situation& s, const Walkable& walkable,
                                      const Touched& touched) {
    lanes_.clear();
    const Walk walk(way);
    const float way_len = walk.length();
    reach_ = std::min(s.speed * s.horizon, way_len);
    const int stops = std::max(1, static_cast<int>(std::ceil(reach_ / kPlanStep)));
    const Vec3 feet = s.feet;
    Plan best;
    auto safe_best = [&] { return best.lane >= 0 && best.first_hit == s.samples; };
    // No plan scoring at most `top_score` can beat a safe best plan scoring as much.
    auto hopeless = [&](float top_score) { return safe_best() && top_score <= best.score; };
    for (float lateral : {0.0f, -1.0f, 1.0f, -2.0f, 2.0f}) {
        if (lateral != 0 && !s.side_lanes) break;
        if (lateral != 0) {
            // Its furthest stop is its best score.
            float top_score = static_cast<float>(stops) * kPlanStep - 0.3f * std::fabs(lateral);
            if (lateral * static_cast<float>(s.favoured_side) >= 2.0f) top_score += 3.0f;
            if (hopeless(top_score)) continue;
        }
        // With a safe plan in hand, only a safe plan scoring more can beat it:
        // the lane is laid in full, its ground asked only up to such a plan.
        const bool ground_later = lateral != 0 && safe_best();
        Lane lane;
        lane.lateral = lateral;
        lane.points.push_back(feet);
        for (int j = 1; j <= stops; ++j) {
            const float d = static_cast<float>(j) * kPlanStep;
            Vec3 p = walk.at(std::min(d, way_len));
            if (lateral != 0) {
                const Vec3 ahead = walk.at(std::min(d + 0.3f, way_len));
                const Vec3 behind = walk.at(std::max(d - 0.3f, 0.0f));
                Vec3 t = flat_dir(ahead - behind);
                if (flat_length(t) < 0.5f) t = s.heading;
                const Vec3 side{t.z, 0, -t.x};
                p = p + side * (lateral * std::min(1.0f, d / std::fabs(lateral)));
                if (!ground_later && !walkable(p)) break;
            }
            lane.points.push_back(p);
        }
        if (lane.points.size() == 1 && lateral != 0) continue;
        measure(lane);
        lanes_.push_back(std::move(lane));
        if (ground_later) {
            weigh_on_ground(s, walkable, touched, best);
        } else {
            weigh_lane(s, touched, best);
        }
    }
    for (float turn : {180.0f, 90.0f, -90.0f, 135.0f, -135.0f}) {
        if (!s.side_lanes || hopeless(kEscapeScoreAtMost)) break;
        Lane lane;
        lane.escape = turn_flat(s.heading, turn);
        lane.points.push_back(feet);
        for (int j = 1; j <= 5; ++j) {
            const Vec3 p = feet + lane.escape * (static_cast<float>(j) * kPlanStep);
            if (!walkable(p)) break;
            lane.points.push_back(p);
        }
        if (lane.points.size() > 1) {
            measure(lane);
            lanes_.push_back(std::move(lane));
            weigh_lane(s, touched, best);
        }
    }
    return best;
}

void LanePlanner::start_weighing(const Situation& s) {
    const Lane& lane = lanes_.back();
    const int top = static_cast<int>(lane.points.size()) - 1;
    touched_.assign(lane.points.size() * static_cast<std::size_t>(s.samples), -1);
    // Running on, the point reached at each sample (the arc only grows).
    reached_.resize(static_cast<std::size_t>(s.samples));
    for (int k = 0, j = 0; k < s.samples; ++k) {
        const float travelled = s.speed * (static_cast<float>(k) * s.sample_step);
        while (j < top && lane.arc[static_cast<std::size_t>(j + 1)] <= travelled + kPlanStep * 0.5f) ++j;
        reached_[static_cast<std::size_t>(k)] = j;
    }
}

bool LanePlanner::hit(int m, int k, const Situation& s, const Touched& touched) {
    if (m == 0) {
        // Standing: the character still slides while it brakes.
        const float u = flat_length(s.velocity);
        const float t = static_cast<float>(k) * s.sample_step;
        const float tb = std::min(t, u / s.brake);
        return touched(s.feet + flat_dir(s.velocity) * (u * tb - 0.5f * s.brake * tb * tb), k);
    }
    const int j = std::min(m, reached_[static_cast<std::size_t>(k)]);
    signed char& memo = touched_[static_cast<std::size_t>(j * s.samples + k)];
    if (memo < 0) memo = touched(lanes_.back().points[static_cast<std::size_t>(j)], k) ? 1 : 0;
    return memo == 1;
}

float LanePlanner::score_of(const Lane& lane, int m, const Situation& s) {
    const float progress = lane.escape == Vec3{} ? static_cast<float>(m) * kPlanStep
                                                 : platform::dot(lane.escape, s.heading) * lane.arc[m] - 1.0f;
    float score = progress - 0.3f * std::fabs(lane.lateral);
    if (lane.lateral * static_cast<float>(s.favoured_side) >= 2.0f) score += 3.0f;
    return score;
}

void LanePlanner::weigh_lane(const Situation& s, const Touched& touched, Plan& best) {
    const std::size_t li = lanes_.size() - 1;
    const Lane& lane = lanes_[li];
    const int samples = s.samples;
    start_weighing(s);
    auto better = [](const Plan& a, const Plan& b) {
        if (a.first_hit != b.first_hit) return a.first_hit > b.first_hit;
        if (a.hit_count != b.hit_count) return a.hit_count < b.hit_count;
        return a.score > b.score;
    };
    // Once touched earlier than the best so far, or as early and more often,
    // a plan cannot win: the rest of its samples need not be asked.
    auto beaten = [](const Plan& c, const Plan& b) {
        return b.lane >= 0 && (c.first_hit < b.first_hit || (c.first_hit == b.first_hit && c.hit_count > b.hit_count));
    };
    for (int m = static_cast<int>(lane.points.size()) - 1; m >= 0; --m) {
        if (m == 0 && li > 0) break;  // standing is the same plan on every lane
        Plan c;
        c.lane = static_cast<int>(li);
        c.stop = m;
        c.first_hit = samples;
        bool lost = false;
        for (int k = 0; k < samples && !lost; ++k) {
            if (hit(m, k, s, touched)) {
                if (c.first_hit == samples) c.first_hit = k;
                ++c.hit_count;
                lost = beaten(c, best);
            }
        }
        if (lost) continue;
        c.score = score_of(lane, m, s);
        if (best.lane < 0 || better(c, best)) best = c;
        // The furthest safe stop of a lane is its best plan.
        if (c.first_hit == samples) break;
    }
}

int LanePlanner::furthest_safe_above(int top, float score, const Situation& s, const Touched& touched) {
    const Lane& lane = lanes_.back();
    for (int m = top; m > 0 && score_of(lane, m, s) > score; --m) {
        bool safe = true;
        for (int k = 0; k < s.samples && safe; ++k) safe = !hit(m, k, s, touched);
        if (safe) return m;
    }
    return -1;
}

void LanePlanner::weigh_on_ground(const Situation& s, const Walkable& walkable, const Touched& touched, Plan& best) {
    // A side lane, laid without asking about the ground, while the best plan
    // is safe. Of its plans only the furthest safe stop counts, and only if it
    // scores more than the best (the score grows with the stop); the lane
    // reaches it if the ground holds every point up to it. If the ground ends
    // sooner, the furthest safe stop before its end is looked for instead.
    start_weighing(s);
    int m = furthest_safe_above(static_cast<int>(lanes_.back().points.size()) - 1, best.score, s, touched);
    if (m < 0) {
        lanes_.pop_back();
        return;
    }
    Lane& lane = lanes_.back();
    int top = 0;
    while (top < m && walkable(lane.points[static_cast<std::size_t>(top + 1)])) ++top;
    if (top == 0) {
        lanes_.pop_back();
        return;
    }
    lane.points.resize(static_cast<std::size_t>(top) + 1);
    lane.arc.resize(static_cast<std::size_t>(top) + 1);
    if (top < m) {
        // The points up to the ground's end are the same: so are their tests.
        for (int& j : reached_) j = std::min(j, top);
        m = furthest_safe_above(top, best.score, s, touched);
        if (m < 0) return;
    }
    Plan c;
    c.lane = static_cast<int>(lanes_.size()) - 1;
    c.stop = m;
    c.first_hit = s.samples;
    c.hit_count = 0;
    c.score = score_of(lane, m, s);
    best = c;
}

LanePlanner::Move LanePlanner::follow(const Plan& plan, const Situation& s) const {
    Move move;
    move.direction = s.heading;
    if (lanes_.empty()) return move;
    const Lane& chosen = lanes_[static_cast<std::size_t>(std::max(plan.lane, 0))];
    if (plan.stop == 0) {
        move.amount = 0;
        move.verdict = plan.first_hit >= s.samples ? Verdict::Holding : Verdict::Dodging;
        return move;
    }
    const std::size_t aim = static_cast<std::size_t>(std::min(plan.stop, 2));
    move.direction = flat_dir(chosen.points[aim] - s.feet);
    if (flat_length(move.direction) < 0.5f) move.direction = s.heading;
    // Slow down to stand at the plan's last point.
    const float room = chosen.arc[static_cast<std::size_t>(plan.stop)];
    move.amount = std::clamp(std::sqrt(2.0f * s.brake * room) / s.speed, 0.3f, 1.0f);
    if (plan.first_hit < s.samples || chosen.escape != Vec3{}) {
        move.verdict = Verdict::Dodging;
    } else {
        move.verdict = static_cast<float>(plan.stop) * kPlanStep + 0.01f >= reach_ ? Verdict::Running : Verdict::Holding;
    }
    return move;
}

}  // namespace autoplay
