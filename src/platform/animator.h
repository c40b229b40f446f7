// Poses a character procedurally (idle, run, jump, fall) while it is on. On a
// ragdoll: on holds the bodies kinematic in the animated pose, off lets them
// fall limp under physics.
#pragma once

#include "platform/class_info.h"
#include "platform/component.h"

namespace platform {

enum class Pose : int { Idle, Run, Jump, Fall };

class Animator : public Component {
public:
    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = on; }
    Pose pose = Pose::Idle;
    float phase = 0;  // seconds into the current pose's cycle

    static void describe(Describer<Animator>& d) { d.field("enabled", &Animator::enabled_); }

private:
    bool enabled_ = true;
};

}  // namespace platform
