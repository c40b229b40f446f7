/*
 * Records the player's path during a race and replays the path saved in the course's record as a
 * ghost. course_started() clears both; race_started() clears them again, starts recording and, if
 * the switch is on and the record is usable, shows the ghost. From then on on_frame() drives both
 * from one race clock, so recorded points and ghost share the same time zero. finish_path() closes
 * the recording and hands it to the caller; nothing here saves it.
 */
#include "play/Ghost_runner.h"

#include <cmath>

#include "platform/core/math.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/GameManager_AR.h"
#include "play/Outfit_catalog.h"
#include "play/Outfit_wardrobe.h"
#include "play/Outfit_wearer.h"
#include "play/player_body.h"
#include "play/scene_wiring.h"
#include "play/saved_key_names.h"
#include "play/ghost_path.h"
#include "play/saved_switch.h"

namespace play {

using platform::SceneObject;
using platform::Vec3;

void Ghost_runner::describe(platform::Describer<Ghost_runner>& d) {
    d.field("Ghost", &Ghost_runner::Ghost);
    d.field("Toggle_label", &Ghost_runner::Toggle_label);
    d.field("sample_period_s", &Ghost_runner::sample_period_s);
    d.op("Ghost_toggle_fun", &Ghost_runner::Ghost_toggle_fun);
}

bool Ghost_runner::enabled() const { return saved_switch_on(services().keys, saved::kGhostSwitch); }

void Ghost_runner::Ghost_toggle_fun() {
    flip_saved_switch(services().keys, saved::kGhostSwitch);
    // Switching off in mid-race ends the replay but not the recording; switching on again brings
    // the ghost back only at the next race_started().
    if (!enabled() && replaying_) {
        replaying_ = false;
        if (SceneObject* g = Ghost.get()) g->set_active(false);
    }
    show_label();
}

void Ghost_runner::show_label() {
    if (SceneObject* o = Toggle_label.get())
        if (auto* t = o->get<platform::Text>()) t->text = enabled() ? "Ghost: on" : "Ghost: off";
}

void Ghost_runner::on_first_frame() { show_label(); }

void Ghost_runner::course_started() {
    recording_on_ = false;
    replaying_ = false;
    recording_.clear();
    replay_.clear();
    if (SceneObject* g = Ghost.get()) g->set_active(false);
    dress_player(GameManager_AR::instance());
}

void Ghost_runner::race_started(int course) {
    course_started();
    recording_on_ = true;
    race_t_ = 0;
    next_sample_ = 0;
    sample();
    if (!enabled()) return;
    const platform::SavedKeys* keys = services().keys;
    const auto r = keys ? keys->record(saved::course_record(course).name) : std::nullopt;
    // A point is three floats, so at least two whole points are needed: 6 or 9 floats pass, 3 or 8
    // do not.
    if (!r || r->samples.size() < 6 || r->samples.size() % 3 != 0) return;
    replay_ = r->samples;
    replaying_ = true;
    if (SceneObject* g = Ghost.get()) {
        dress_ghost(*g);
        // Placed before it is shown, so that it does not appear where the last replay left it.
        place_ghost(0);
        g->set_active(true);
    }
}

std::vector<float> Ghost_runner::finish_path() {
    // Adds the finish position, which usually falls between two periods. A second call adds no
    // point and returns the same path.
    if (recording_on_) sample();
    recording_on_ = false;
    return recording_;
}

void Ghost_runner::sample() {
    const SceneObject* body = player_body(GameManager_AR::instance()).in_world();
    if (!body) return;
    const Vec3 at = body->position();
    recording_.insert(recording_.end(), {at.x, at.y, at.z});
}

void Ghost_runner::dress_ghost(SceneObject& ghost) const {
    const GameManager_AR* gm = GameManager_AR::instance();
    const platform::SavedKeys* keys = services().keys;
    if (!gm || !keys || !ghost.get<Outfit_wearer>()) return;
    dress(ghost, worn_outfit(*keys, services().log, current_character(*gm, gm->Players.size())));
}

void Ghost_runner::place_ghost(float t) {
    SceneObject* g = Ghost.get();
    if (g && place_on_path(*g, replay_, sample_period_s, t) == PathPlace::Ended) {
        replaying_ = false;
        g->set_active(false);
    }
}

void Ghost_runner::on_frame(float delta) {
    if (!recording_on_ && !replaying_) return;
    race_t_ += delta;
    if (recording_on_) {
        // A long frame can owe several points: with a period of 0.25 s, going from 0.2 to 0.55
        // adds two, both at the current position. The small slack absorbs float rounding. The
        // period must be above zero or the loop would not end.
        while (race_t_ + 1e-4f >= next_sample_ + sample_period_s) {
            next_sample_ += sample_period_s;
            sample();
        }
    }
    if (replaying_) place_ghost(race_t_);
}

}  // namespace play
