// The loading overlay: shown by other screens while they switch what is behind
// it, it fills its slider over 5 seconds of scaled time, plays a small
// flip-book of character images, and then hides its own scene object. It
// tracks no real loading. It sits on the overlay's own scene object.
//
// A tap on the overlay (a player who taps the screen beneath it) is not
// lost silently: the overlay's button calls Tapped, and `Tap_cue` shows for
// two seconds, saying how long is left ("Still loading: ready in 3 s"). The
// button covers the overlay but for its foot, where the ad banner may sit.
// What lies beneath the overlay is hidden by it, so the tap starts nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/core/routine.h"

namespace frontend {

class Loading : public platform::Component {
public:
    platform::ObjectRef Slider_is;                      // carries the progress platform::Slider
    float timeerIS = 0;                                 // scaled seconds shown so far; back to 0 on hiding
    std::vector<platform::ObjectRef> Character_images;  // flip-book frames, in display order
    platform::ObjectRef Tap_cue;                        // shown after a tap on the overlay; optional

    // The overlay was tapped: the cue shows, with the seconds left.
    void Tapped();

    // A new flip-book routine bound to this component: every 0.05 s the next
    // image, cycling over images 0 to N - 2 (the last image is switched on and
    // off within one step, so it never shows). With one image it shows it once
    // and ends; with none it ends at once.
    platform::Routine ch_ani();

    // Hides every image, starts the flip-book, logs "call".
    void on_activated() override;
    // Slider to 0, once in the component's life.
    void on_first_frame() override;
    // Counts up to a little over 5 s, filling the slider, then hides the panel.
    void on_frame(float delta) override;
    // Stops the flip-book.
    void on_deactivated() override;

    static void describe(platform::Describer<Loading>& d);

private:
    void set_slider(float value);
    void set_image(std::size_t i, bool on);
    void show_cue(bool shown);

    platform::RoutineId flip_book_ = 0;
    bool slider_reported_ = false;  // a missing slider is logged once, not every frame
    float cue_left_ = 0;            // scaled seconds the cue stays up
};

}  // namespace frontend
