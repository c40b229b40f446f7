// The course's obstacle spawner and its course-start hook. Each time its
// object becomes live it schedules the repeating call "Insiate_obj" (first
// after 5 s, then every 5 s of game time), re-arms the hazard colliders the
// game manager lists and clears the game manager's `isfailed`; each time it
// stops being live the call is cancelled. So every showing of a course
// (start or retry) starts the 5-second rhythm afresh.
#pragma once

#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace obstacles {

class leve_spawner : public platform::Component {
public:
    static constexpr float kFirstDelay_s = 5.0f;
    static constexpr float kPeriod_s = 5.0f;

    platform::ObjectRef Spawn_obj;                 // the template to copy
    std::vector<platform::ObjectRef> Spawn_point;  // at least three; only entries 1 and 2 are drawn

    // Makes one copy of Spawn_obj at Spawn_point[1] or [2] (equal chance),
    // with that point's world position and rotation. Entry 0 is never used.
    void Insiate_obj();

    void on_activated() override;
    void on_deactivated() override;

    static void describe(platform::Describer<leve_spawner>& d);
};

}  // namespace obstacles
