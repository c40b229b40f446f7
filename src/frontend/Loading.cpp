/*
 * One timer drives both the slider's fill and the seconds named in the tap cue, while a separate
 * routine turns the images. Activation clears the cue and images and starts the routine;
 * deactivation stops it, so the two must stay paired. The timer goes back to 0 only where on_frame
 * hides the object, not on activation.
 */
#include "frontend/Loading.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/services/debug_log.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/ui/widgets.h"
#include "play/scene_wiring.h"

namespace frontend {

namespace {
constexpr float kShowSeconds = 5.0f;
constexpr float kFrameSeconds = 0.05f;
constexpr float kCueSeconds = 2.0f;
}  // namespace

void Loading::describe(platform::Describer<Loading>& d) {
    d.field("Slider_is", &Loading::Slider_is).require();
    d.field("timeerIS", &Loading::timeerIS);
    d.field("Character_images", &Loading::Character_images);
    d.field("Tap_cue", &Loading::Tap_cue);
    d.op("Tapped", &Loading::Tapped);
    d.routine("ch_ani", &Loading::ch_ani);
}

void Loading::set_slider(float value) {
    platform::Slider* s = Slider_is ? Slider_is->get<platform::Slider>() : nullptr;
    if (s) {
        s->value = value;
    } else if (!slider_reported_) {
        slider_reported_ = true;
        if (auto* log = services().log)
            log->write("Loading on '" + object().path() + "': " +
                       (Slider_is ? "Slider_is has no Slider" : "Slider_is is empty"));
    }
}

void Loading::set_image(std::size_t i, bool on) {
    if (i < Character_images.size() && Character_images[i]) Character_images[i]->set_active(on);
}

void Loading::show_cue(bool shown) {
    platform::SceneObject* cue = Tap_cue.get();
    if (!cue) return;
    if (shown) {
        // Rounding up counts a part of a second as a whole one: at timeerIS 2.4 the cue says 3.
        // The floor of 1 covers the last frame, when timeerIS may already be past 5.
        const int left = std::max(1, static_cast<int>(std::ceil(kShowSeconds - timeerIS)));
        play::set_label(Tap_cue, "Still loading: ready in " + std::to_string(left) + " s");
    }
    if (cue->active_self() != shown) cue->set_active(shown);
}

void Loading::Tapped() {
    cue_left_ = kCueSeconds;
    show_cue(true);
}

void Loading::on_activated() {
    cue_left_ = 0;
    show_cue(false);
    for (auto& image : Character_images) {
        if (image) image->set_active(false);
    }
    flip_book_ = start_routine(ch_ani(), "ch_ani");
    if (auto* log = services().log) log->write("call");
}

void Loading::on_first_frame() { set_slider(0); }

void Loading::on_frame(float delta) {
    // The test comes before the addition, so the frame that passes 5 s still fills the slider, and
    // hiding waits for the next frame.
    if (timeerIS <= kShowSeconds) {
        timeerIS += delta;  // 32-bit sums: at 1/60 s the panel hides on the 301st tick
        set_slider(timeerIS / kShowSeconds);
        if (cue_left_ > 0) {
            cue_left_ -= delta;
            show_cue(cue_left_ > 0);
        }
    } else {
        object().set_active(false);
        timeerIS = 0;
    }
}

void Loading::on_deactivated() {
    cue_left_ = 0;
    show_cue(false);
    if (flip_book_ != 0) stop_routine(flip_book_);
    flip_book_ = 0;
}

platform::Routine Loading::ch_ani() {
    // The number of frames is read at each step, so a changed array cannot be overrun.
    std::size_t i = 0;
    while (i < Character_images.size()) {
        co_await platform::wait_seconds(kFrameSeconds);
        const std::size_t n = Character_images.size();
        if (i != 0) set_image(i - 1, false);
        set_image(i, true);
        // With three images, step 2 switches image 2 on and off, shows image 0 and leaves i at 1,
        // because image 0 is already up. Hiding before showing matters with one image: both calls
        // hit image 0, which must end visible.
        if (i + 1 == n) {
            i = 0;
            set_image(n - 1, false);
            set_image(0, true);
        }
        ++i;
    }
}

}  // namespace frontend
