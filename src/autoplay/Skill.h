// How well the robot plays: the same robot at three skills, each a set of
// numbers taken from how people play a touch-screen runner, kept here and
// nowhere else. The courses are tuned to these, not the other way round.
//
//   expert  the robot at its best: it sees every obstacle's rhythm 3.5 s
//           ahead, weighs side lanes and escapes, and its thumb does at once
//           exactly what it wants.
//   casual  a player who has raced a few courses: sees what comes in the
//           next 2 s, steps aside when a lane is free, reacts in about
//           0.25 s and steers a little loosely.
//   novice  a first-time thumb: holds the stick roughly forward and corrects
//           late, sees only what is about to hit it, never plans a way round
//           (it runs or it stops), and now and then jumps late.
//
// The reasons for each number are beside it in Skill.cpp.
#pragma once

#include <string>
#include <vector>

namespace autoplay {

struct Skill {
    std::string name;
    float reaction = 0;        // s from seeing to the thumb acting on it
    float horizon = 3.5f;      // s looked ahead for obstacles
    bool plans_lanes = true;   // weighs side lanes and escapes; else only runs or stops on the way
    float aim = 0.8f;          // m along the way to the point it steers at
    float deadband = 0;        // degrees: the thumb is moved only when the wanted direction is further off
    float wobble = 0;          // degrees: how far off a thumb movement may land (either side, uniform)
    float misjudge = 0;        // share of jumps pressed late
    float late_by = 0;         // s a misjudged jump is late

    // Whether the thumb does exactly what is wanted when it is wanted.
    bool exact() const { return reaction <= 0 && deadband <= 0 && wobble <= 0 && misjudge <= 0; }

    // Every skill, the expert first.
    static const std::vector<Skill>& all();
    // The skill of that name; nullptr if there is none.
    static const Skill* named(const std::string& name);
    // Today's robot: the skill when none is asked for.
    static const Skill& expert() { return all().front(); }
    // "expert", "casual" or "novice", for error messages.
    static std::string names();
};

}  // namespace autoplay
