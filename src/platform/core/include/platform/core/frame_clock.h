// Time of a scene: the time scale, the frame's scaled delta, the game clock and
// the fixed physics step with its accumulator. All 32-bit floats.
#pragma once

#include <cstdint>

namespace platform {

struct FrameClock {
    float time_scale = 1.0f;     // 0 pauses: no physics step, frame ticks get delta 0
    float delta = 0.0f;          // this frame: unscaled frame time * time_scale
    float unscaled_delta = 0.0f;
    float time = 0.0f;           // game clock: sum of scaled deltas since start
    std::uint64_t frame = 0;     // frames run so far
    float fixed_step = 0.02f;    // scaled seconds per physics step
    int max_steps = 8;           // physics steps per frame at most; the rest is dropped
    float accumulator = 0.0f;

    // Starts a frame; returns the number of physics steps it runs.
    int begin_frame(float unscaled_dt) {
        unscaled_delta = unscaled_dt;
        delta = unscaled_dt * time_scale;
        time += delta;
        ++frame;
        if (time_scale <= 0.0f) return 0;
        accumulator += delta;
        int steps = 0;
        while (accumulator >= fixed_step && steps < max_steps) {
            accumulator -= fixed_step;
            ++steps;
        }
        if (steps == max_steps && accumulator >= fixed_step) accumulator = 0.0f;
        return steps;
    }
};

}  // namespace platform
