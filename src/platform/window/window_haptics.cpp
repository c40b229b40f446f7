#include "window_haptics.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace platform {

namespace {

// The motors' strengths while a buzz runs: the low (heavy) motor at a bit
// over half, the high (light) one stronger, a crisp buzz rather than a rumble.
constexpr Uint16 kLowMotor = 0x9000;
constexpr Uint16 kHighMotor = 0xC000;

#ifdef __EMSCRIPTEN__
EM_JS(void, rr_page_vibrate, (const int* steps, int count), {
    var list = [];
    for (var i = 0; i < count; ++i) list.push(HEAP32[(steps >> 2) + i]);
    Module.rrPage.vibrate(list);
});
#endif

}  // namespace

void WindowHaptics::pattern(const std::vector<int>& on_off_ms) {
#ifdef __EMSCRIPTEN__
    const std::vector<int> steps = haptic_steps(on_off_ms);
    rr_page_vibrate(steps.data(), static_cast<int>(steps.size()));
#else
    rumble(0);
    timeline_.start(on_off_ms);  // cut to the steps a buzz may have, as the page's are
    started_ = Clock::now();
    update();
#endif
}

void WindowHaptics::update() {
    if (timeline_.done()) return;
    const double elapsed_ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
    if (const int ms = timeline_.due(elapsed_ms); ms > 0) rumble(ms);
}

void WindowHaptics::rumble(int ms) {
    for (SDL_GameController* pad : pads_) {
        if (ms > 0) {
            SDL_GameControllerRumble(pad, kLowMotor, kHighMotor, static_cast<Uint32>(ms));
        } else {
            SDL_GameControllerRumble(pad, 0, 0, 0);
        }
    }
}

}  // namespace platform
