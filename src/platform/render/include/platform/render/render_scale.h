// The 3D scene's resolution as a share of the screen's pixels, chosen from
// the measured frame time. The scene is drawn off screen at `scale` of the
// drawable's width and height (so scale^2 of its pixels) and stretched over
// the screen; the widgets and the ads are drawn at full resolution on top.
//
// Once a second of frames has been fed, the controller looks at that second's
// median frame time (a single hitch, a shader built or a save written, does
// not count) and at its late frames, against the budget (1 / target_fps):
//   - a median slower than slow_at x budget: the scale goes down, in
//     proportion to the overrun (the pixel cost is taken as the frame's time,
//     so the new scale is scale * sqrt(budget / median)), by at least one step
//     and at most max_drop; the scale it left becomes a ceiling for a while
//     (below);
//   - a median within budget but more than late_share of the frames late
//     (two at least)
//     (over late_at x budget: they missed the refresh, so the 95th percentile
//     is two refreshes; a display's pacing hides the overrun from the median,
//     which sits at the budget while every few frames take two): a step down
//     for each late_share of the frames late, at most max_drop; the same
//     ceiling. A frame over hitch_at x budget is a hitch (a scene loaded, a
//     shader built), not a frame a smaller scene would have saved: not late;
//   - the same frames at a step up, priced by the same rule, would still be
//     within room_at x budget (and few frames are late): the scale goes up
//     by as many steps as fit;
//   - frames paced at the budget (a display's refresh holds them there, so the
//     room is not seen): after probe_after_s seconds at the same scale, one
//     step up is tried; if that second is slow (by its median or its late
//     frames), the step is undone.
// A scale stepped down from is not tried again for hold_s seconds, twice as
// long each time it proves too slow again (up to max_hold_s), or until the
// frames at the scale below get lighter by a fifth (the load changed): a
// steady load settles on one scale instead of hunting between two. The scale
// stays within floor..1 and on the grid of steps.
//
// Plain data, no clock of its own: feed it each frame's time in ms.
#pragma once

namespace platform {

struct RenderScaleRules {
    float floor = 0.5f;         // lowest scale, > 0
    float start = 1.0f;         // scale before anything is measured
    float step = 0.05f;         // the smallest change
    float max_drop = 0.25f;     // the largest drop at once
    float target_fps = 60.0f;   // the budget is 1000 / target_fps ms
    float slow_at = 1.12f;      // a second whose median is slower than this x budget steps down
    float late_at = 1.5f;       // a frame slower than this x budget missed its refresh
    float late_share = 0.05f;   // a second with more of its frames late steps down
    float hitch_at = 4.0f;      // a frame slower than this x budget is a hitch, not late
    float room_at = 0.9f;       // a step up must fit within this x budget
    float window_ms = 1000.0f;  // frames looked at together
    float probe_after_s = 6.0f; // at the budget this long: one step up is tried
    float hold_s = 30.0f;       // a scale stepped down from is kept out of reach this long at first
    float max_hold_s = 240.0f;
    float lighter_by = 0.8f;    // frames this much lighter than when held release the hold
};

class RenderScaleController {
public:
    explicit RenderScaleController(const RenderScaleRules& rules = {});

    // One frame's time in ms (non-positive or non-finite times are ignored).
    // True when the scale changed with this frame.
    bool feed(float frame_ms);
    float scale() const { return scale_; }
    // Pins the scale (clamped to 0.1..1): feed() no longer changes it.
    // A pin of 0 or less returns to following the frame time.
    void pin(float scale);
    bool pinned() const { return pinned_; }
    const RenderScaleRules& rules() const { return rules_; }

private:
    static constexpr int kWindowFrames = 256;  // frames of a window kept for its median

    void decide(float median_ms, float late_share);
    void step_down(float median_ms, float budget_ms);
    bool step_up(float median_ms, float budget_ms);
    void step_down_late(float median_ms, float late_share);
    // The scale `steps` whole steps down (at least one), never past max_drop or the floor.
    float down_by(float steps) const;
    // Down to `to`, the scale left held off with `mark_ms` as its mark.
    void move_down(float to, float mark_ms);
    void hold_above(float from_scale, float median_ms_below);
    bool held(float to) const;
    float on_grid(float s) const;

    RenderScaleRules rules_;
    float scale_;
    bool pinned_ = false;
    float times_ms_[kWindowFrames] = {};
    int frames_ = 0;
    int seen_ = 0, late_ = 0;  // the window's frames (all, not only those kept) and its late ones
    float window_sum_ms_ = 0;
    float clock_s_ = 0;          // seconds of frames fed
    float steady_since_s_ = 0;   // when the scale last changed
    float ceiling_ = 2.0f;       // scales at or above it are held off ...
    float ceiling_until_s_ = 0;  // ... until then
    float held_at_ms_ = 0;       // the median at the scale below when held
    float hold_now_s_ = 0;       // the hold the next failure earns
    bool probing_ = false;       // the last change was a probe up
    float probe_from_ = 1.0f;
};

}  // namespace platform
