// The ghost: the player's best run of a course, replayed as a see-through
// runner on the next try.
//
// Sits on the game manager's object. From each release it samples where the
// player's character is (its ragdoll while it lies) every `sample_period_s`
// of race time; at the player's finish the race tracker takes that path and,
// when the time is a new best, keeps it with the time in the course's record
// (samples x, y, z per point). At the next release of that course the
// `Ghost` object is shown and moved along the kept path at the same pace,
// facing where it goes, and hidden when the path ends or the course is left.
// It has no collider: nothing touches it and it changes nothing in the race.
// It wears the outfit the player's runner wears (see Outfit_catalog.h).
//
// The switch (settings) is the record "Ghost" (1 on, 0 off; on when never
// written); `Toggle_label` shows its state.
#pragma once

#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace play {

class Ghost_runner : public platform::Component {
public:
    platform::ObjectRef Ghost;         // the see-through runner (hidden when not replaying)
    platform::ObjectRef Toggle_label;  // Text that shows "Ghost: on" / "Ghost: off"
    float sample_period_s = 0.1f;      // seconds of race time between samples (10 Hz)

    bool enabled() const;
    // The settings button: switches the ghost on or off and saves it.
    void Ghost_toggle_fun();

    // Told by the race tracker.
    void course_started();
    void race_started(int course);
    // Stops recording and hands over the path recorded since the release.
    std::vector<float> finish_path();

    bool replaying() const { return replaying_; }
    const std::vector<float>& recording() const { return recording_; }

    void on_first_frame() override;
    void on_frame(float delta) override;

    static void describe(platform::Describer<Ghost_runner>& d);

private:
    void show_label();
    void sample();
    void place_ghost(float t);
    // In the outfit the player's runner wears.
    void dress_ghost(platform::SceneObject& ghost) const;

    bool recording_on_ = false;
    bool replaying_ = false;
    float race_t_ = 0;
    float next_sample_ = 0;
    std::vector<float> recording_;
    std::vector<float> replay_;
};

}  // namespace play
