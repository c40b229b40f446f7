#include "platform/render/render_scale.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr float kEps = 1e-4f;
}

RenderScaleController::RenderScaleController(const RenderScaleRules& rules) : rules_(rules) {
    rules_.floor = std::clamp(rules_.floor, 0.1f, 1.0f);
    rules_.step = std::max(rules_.step, 0.01f);
    scale_ = on_grid(rules_.start);
    hold_now_s_ = rules_.hold_s;
}

// The nearest scale of the grid (1, 1 - step, ...) within floor..1.
float RenderScaleController::on_grid(float s) const {
    const float steps = std::round((1.0f - s) / rules_.step);
    return std::clamp(1.0f - steps * rules_.step, rules_.floor, 1.0f);
}

void RenderScaleController::pin(float scale) {
    pinned_ = scale > 0;
    if (pinned_) scale_ = std::clamp(scale, 0.1f, 1.0f);
}

bool RenderScaleController::feed(float frame_ms) {
    if (pinned_ || !std::isfinite(frame_ms) || frame_ms <= 0) return false;
    clock_s_ += frame_ms / 1000.0f;
    if (frames_ < kWindowFrames) times_ms_[frames_++] = frame_ms;
    ++seen_;
    const float budget_ms = 1000.0f / std::max(rules_.target_fps, 1.0f);
    if (frame_ms > rules_.late_at * budget_ms && frame_ms <= rules_.hitch_at * budget_ms) ++late_;
    window_sum_ms_ += frame_ms;
    if (window_sum_ms_ < rules_.window_ms) return false;
    std::nth_element(times_ms_, times_ms_ + frames_ / 2, times_ms_ + frames_);
    const float median_ms = times_ms_[frames_ / 2];
    // The share of late frames, when two or more were late.
    const float late_share = late_ >= 2 ? static_cast<float>(late_) / static_cast<float>(seen_) : 0.0f;
    frames_ = seen_ = late_ = 0;
    window_sum_ms_ = 0;
    const float before = scale_;
    decide(median_ms, late_share);
    return std::fabs(scale_ - before) > kEps;
}

bool RenderScaleController::held(float to) const {
    return to >= ceiling_ - kEps && clock_s_ < ceiling_until_s_;
}

// Scales from `from_scale` up are kept out of reach; each hold is twice the last.
void RenderScaleController::hold_above(float from_scale, float median_ms_below) {
    ceiling_ = from_scale;
    ceiling_until_s_ = clock_s_ + hold_now_s_;
    held_at_ms_ = median_ms_below;
    hold_now_s_ = std::min(hold_now_s_ * 2.0f, rules_.max_hold_s);
}

void RenderScaleController::decide(float median_ms, float late_share) {
    const float budget_ms = 1000.0f / std::max(rules_.target_fps, 1.0f);
    const bool slow = median_ms > budget_ms * rules_.slow_at;
    const bool late = late_share > rules_.late_share;
    if (probing_) {
        probing_ = false;
        if (slow || late) {  // the probe did not fit: back, and that scale held off
            const float tried = scale_;
            scale_ = probe_from_;
            steady_since_s_ = clock_s_;
            hold_above(tried, held_at_ms_ > 0 ? held_at_ms_ : budget_ms);
        }
        return;
    }
    if (slow) return step_down(median_ms, budget_ms);
    if (late) return step_down_late(median_ms, late_share);
    // Lighter frames than when a scale above was held off: the load changed.
    if (clock_s_ < ceiling_until_s_ && held_at_ms_ > 0 && median_ms < held_at_ms_ * rules_.lighter_by)
        ceiling_until_s_ = 0;
    if (step_up(median_ms, budget_ms)) return;
    const float next = on_grid(scale_ + rules_.step);
    if (next > scale_ + kEps && !held(next) && clock_s_ - steady_since_s_ >= rules_.probe_after_s) {
        probe_from_ = scale_;
        held_at_ms_ = median_ms;
        scale_ = next;
        probing_ = true;
        steady_since_s_ = clock_s_;
    }
}

void RenderScaleController::step_down(float median_ms, float budget_ms) {
    const float wanted = scale_ * std::sqrt(budget_ms / median_ms);
    // Whole steps down to `wanted` or below.
    const float to = down_by(std::ceil((scale_ - wanted) / rules_.step - kEps));
    if (to >= scale_ - kEps) return;
    // The frames at the new scale, priced by the pixel rule: the hold's mark.
    move_down(to, median_ms * (to * to) / (scale_ * scale_));
}

// The median fits but too many frames are late: a step down for each share
// of them, the scale left held off.
void RenderScaleController::step_down_late(float median_ms, float late_share) {
    const float to = down_by(std::floor(late_share / std::max(rules_.late_share, 0.01f)));
    if (to >= scale_ - kEps) return;
    move_down(to, median_ms);
}

float RenderScaleController::down_by(float steps) const {
    const float lowest = std::max(scale_ - rules_.max_drop, rules_.floor);
    return std::max(on_grid(scale_ - std::max(1.0f, steps) * rules_.step), on_grid(lowest));
}

void RenderScaleController::move_down(float to, float mark_ms) {
    hold_above(scale_, mark_ms);
    scale_ = to;
    steady_since_s_ = clock_s_;
}

// Up by as many steps as fit within the room, priced by the pixel rule.
bool RenderScaleController::step_up(float median_ms, float budget_ms) {
    float best = scale_;
    for (float to = on_grid(scale_ + rules_.step); to > best + kEps; to = on_grid(to + rules_.step)) {
        if (held(to) || median_ms * (to * to) / (scale_ * scale_) > budget_ms * rules_.room_at) break;
        best = to;
    }
    if (best <= scale_ + kEps) return false;
    scale_ = best;
    steady_since_s_ = clock_s_;
    return true;
}

}  // namespace platform
