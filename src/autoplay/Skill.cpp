#include "autoplay/Skill.h"

namespace autoplay {

namespace {

std::vector<Skill> make_skills() {
    Skill expert;
    expert.name = "expert";  // the robot as it always was: every other number at its default

    Skill casual;
    casual.name = "casual";
    // A player who has raced before reacts to a thing on screen in about a
    // quarter of a second, the simple reaction time to a visual cue.
    casual.reaction = 0.25f;
    // On a phone the next obstacle or two are in view: about 2 s of track at a run.
    casual.horizon = 2.0f;
    // Has learnt that a swing can be passed at the side of the track.
    casual.plans_lanes = true;
    // Looks a stride or so down the track rather than at the feet (with a
    // quarter second's delay, steering at a nearer point would weave).
    casual.aim = 1.5f;
    // The thumb stays put until the runner is visibly off its line...
    casual.deadband = 8.0f;
    // ...and lands a few degrees off where it meant to.
    casual.wobble = 5.0f;
    // One jump in ten pressed a tenth of a second late.
    casual.misjudge = 0.1f;
    casual.late_by = 0.1f;

    Skill novice;
    novice.name = "novice";
    // A first-time player is reading the screen as much as playing it: a
    // choice reaction of close to half a second.
    novice.reaction = 0.45f;
    // Reacts to what is about to hit it, not to a rhythm seen coming.
    novice.horizon = 1.0f;
    // Runs or stops; never plans a way round an obstacle.
    novice.plans_lanes = false;
    // Looks down the track, not at the runner's feet; nearer, with its
    // delay, it would zig-zag.
    novice.aim = 2.5f;
    // Holds the stick roughly forward: corrects only when the runner is
    // clearly heading off the track (a fifth of a right angle)...
    novice.deadband = 20.0f;
    // ...and a correction made without looking at the thumb lands up to
    // ten degrees off.
    novice.wobble = 10.0f;
    // One jump in four comes late, by about the time a look down at the
    // thumb takes.
    novice.misjudge = 0.25f;
    novice.late_by = 0.15f;

    return {expert, casual, novice};
}

}  // namespace

const std::vector<Skill>& Skill::all() {
    static const std::vector<Skill> skills = make_skills();
    return skills;
}

const Skill* Skill::named(const std::string& name) {
    for (const Skill& s : all())
        if (s.name == name) return &s;
    return nullptr;
}

std::string Skill::names() {
    std::string out;
    for (const Skill& s : all()) out += (out.empty() ? "\"" : ", \"") + s.name + "\"";
    return out;
}

}  // namespace autoplay
