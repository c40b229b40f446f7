// The runner's own sounds, on the player's character beside its
// ThirdPersonCharacter: a jump as it takes off, a landing after a real time
// in the air, footfalls while it runs on the ground, and a bump when it runs
// into a racer. The sources are the scene's (shared by every character);
// muting works on the whole output, so they are silent when muted.
#pragma once

#include "platform/audio/audio_source.h"
#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace play {

class Runner_sounds : public platform::Component {
public:
    platform::Ref<platform::AudioSource> Jump_s;
    platform::Ref<platform::AudioSource> Land_s;
    platform::Ref<platform::AudioSource> Step_s;
    platform::Ref<platform::AudioSource> Bump_s;
    float step_length = 1.3f;  // m run on the ground per footfall
    float run_speed = 1.0f;    // m/s below which no footfalls sound
    float land_after_s = 0.25f;  // s in the air before touching down is a landing
    float bump_gap_s = 0.4f;   // s between two bumps, however the bodies rub

    static void describe(platform::Describer<Runner_sounds>& d);

    void on_activated() override;
    void on_frame(float delta) override;
    void on_collision_enter(platform::SceneObject& other) override;

private:
    bool was_grounded_ = true;
    float air_s_ = 0;
    float stepped_m_ = 0;
    float since_bump_s_ = 1e9f;
};

}  // namespace play
