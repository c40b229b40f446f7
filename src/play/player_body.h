// The player's body on a course. The saved choice of character picks entry n
// of the game manager's `Players` (the character) and of Player_manager's
// `RagDoll_Prefab` (its ragdoll); while the character lies knocked over, the
// ragdoll stands in for it (see the fall flow of GameManager_AR).
#pragma once

#include "platform/core/scene_object.h"

namespace play {

class GameManager_AR;

// What a lookup does with a missing entry: the fall flow, which swaps the two
// bodies, reports it as a wiring fault; the race tracker and the ghost, which
// only watch the player, pass over it.
enum class BodyLookup { Quiet, Reported };

// The bodies of the saved character choice, looked up when asked (each call
// a fresh lookup, so a Reported one reports at that call).
class PlayerBody {
public:
    // The character of the current choice (reported, when Reported, with the
    // game manager as owner).
    platform::SceneObject* character() const;
    // Its ragdoll, from the scene's Player_manager (reported, when Reported,
    // with Player_manager as owner, or the missing Player_manager with the
    // game manager).
    platform::SceneObject* ragdoll() const;
    // The body in the world: the character, or its ragdoll while it lies
    // (the character when neither is live; nullptr when there is none).
    platform::SceneObject* in_world() const;

private:
    friend PlayerBody player_body(const GameManager_AR* gm, BodyLookup lookup);
    friend void dress_player(const GameManager_AR* gm);
    const GameManager_AR* gm_ = nullptr;
    int character_ = 0;
    BodyLookup lookup_ = BodyLookup::Quiet;
};

// The player's body, or its ragdoll while it lies, on the game manager `gm`
// (no body at all without one). Reads the saved choice now; a damaged one is
// logged and character 0 used (see current_character).
PlayerBody player_body(const GameManager_AR* gm, BodyLookup lookup = BodyLookup::Quiet);

// Dresses the character of the saved choice and its ragdoll in the outfit
// the save keeps for it (see Outfit_wardrobe.h): at each course start.
void dress_player(const GameManager_AR* gm);

}  // namespace play
