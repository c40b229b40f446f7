/*
 * Turns the character's grounded state and velocity into sounds by comparing each frame with the
 * one before. on_frame finds take-offs and landings from a change in was_grounded_ and spaces
 * footfalls by distance run, while collisions use a timer that on_frame advances.
 */
#include "play/Runner_sounds.h"

#include <cmath>

#include "platform/character/third_person_character.h"
#include "platform/core/scene_object.h"

namespace play {

namespace {
void play(platform::Ref<platform::AudioSource>& source) {
    if (platform::AudioSource* s = source.get()) s->play();
}
}  // namespace

void Runner_sounds::describe(platform::Describer<Runner_sounds>& d) {
    d.field("Jump_s", &Runner_sounds::Jump_s);
    d.field("Land_s", &Runner_sounds::Land_s);
    d.field("Step_s", &Runner_sounds::Step_s);
    d.field("Bump_s", &Runner_sounds::Bump_s);
    d.field("step_length", &Runner_sounds::step_length);
    d.field("run_speed", &Runner_sounds::run_speed);
    d.field("land_after_s", &Runner_sounds::land_after_s);
    d.field("bump_gap_s", &Runner_sounds::bump_gap_s);
}

void Runner_sounds::on_activated() {
    // Placed on the start (or stood up): on its feet, nothing to sound yet.
    was_grounded_ = true;
    air_s_ = 0;
    stepped_m_ = 0;
}

void Runner_sounds::on_frame(float delta) {
    if (delta <= 0) return;
    // Counted before the character is looked up, so the bump gap runs down even without one.
    since_bump_s_ += delta;
    const auto* runner = object().get<platform::ThirdPersonCharacter>();
    if (!runner) return;
    const bool grounded = runner->grounded();
    const platform::Vec3 v = runner->velocity();
    if (was_grounded_ && !grounded) {
        air_s_ = 0;
        if (v.y > 1.0f) play(Jump_s);  // a take-off, not a step off an edge
    }
    // The take-off frame counts too, as air_s_ was set to zero just above.
    if (!grounded) air_s_ += delta;
    if (!was_grounded_ && grounded) {
        if (air_s_ >= land_after_s) play(Land_s);
        stepped_m_ = 0;
    }
    if (grounded) {
        const float speed = std::sqrt(v.x * v.x + v.z * v.z);
        if (speed >= run_speed) {
            stepped_m_ += speed * delta;
            if (stepped_m_ >= step_length) {
                // The excess is kept so that footfalls stay evenly spaced: 1.35 m against a 1.3 m
                // step leaves 0.05 m towards the next. One frame plays at most one footfall.
                stepped_m_ -= step_length;
                play(Step_s);
            }
        } else {
            stepped_m_ = 0;
        }
    }
    was_grounded_ = grounded;
}

void Runner_sounds::on_collision_enter(platform::SceneObject& other) {
    // since_bump_s_ starts at 1e9, so the first bump sounds at once.
    if (!other.has_tag("Racer") || since_bump_s_ < bump_gap_s) return;
    since_bump_s_ = 0;
    play(Bump_s);
}

}  // namespace play
