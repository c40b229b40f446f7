// Moves its object along a path of waypoint objects at a steady speed while it
// is live: a fly-over camera, a platform on rails, a drifting prop.
//
// On becoming live (with `restart_on_activate`, the default) the object jumps
// to the first waypoint and sets off towards the second; otherwise it goes on
// from where it stopped. Each frame tick it covers `speed` x delta metres of
// the path (scaled time, so a pause holds it), passing through every waypoint
// in order. At the last waypoint it stops, or with `loop` heads back to the
// first. While moving it faces `look_at` when that is set, otherwise its
// direction of travel (world up). Waypoints are read every frame, so a moving
// waypoint drags the path with it. With fewer than two waypoints it only sits
// on the first one (or stays where it is with none). Its place on the path is
// its own: a moving parent does not drag it along (a look-at point that
// rides under a fly-over camera), and once finished it holds that place.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace platform {

class PathMover : public Component {
public:
    std::vector<ObjectRef> waypoints;  // the path, in travel order (world positions)
    float speed = 5.0f;                // metres per second of scaled time
    ObjectRef look_at;                 // faced while moving; none: face the direction of travel
    bool loop = false;                 // after the last waypoint, head back to the first
    bool restart_on_activate = true;   // each showing starts again at waypoint 0

    bool finished() const { return finished_; }
    // Puts the object on waypoint 0, heading to waypoint 1.
    void Restart();

    void on_activated() override;
    void on_frame(float delta) override;

    static void describe(Describer<PathMover>& d) {
        d.field("waypoints", &PathMover::waypoints);
        d.field("speed", &PathMover::speed);
        d.field("look_at", &PathMover::look_at);
        d.field("loop", &PathMover::loop);
        d.field("restart_on_activate", &PathMover::restart_on_activate);
        d.op("Restart", &PathMover::Restart);
    }

private:
    void face(const Vec3& travel_dir);

    std::size_t next_ = 1;
    bool finished_ = false;
    bool started_ = false;
    Vec3 pos_{};  // world place on the path
};

}  // namespace platform
