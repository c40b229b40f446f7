/*
 * Finds the character and ragdoll that belong to the saved choice, using one index into two lists.
 * player_body() reads that index once, while the entries are looked up at each call, so a
 * PlayerBody keeps its choice even if the save changes later. It holds a plain pointer to the game
 * manager and must not outlive it.
 */
#include "play/player_body.h"

#include <cstddef>

#include "frontend/Player_manager.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "play/GameManager_AR.h"
#include "play/Outfit_catalog.h"
#include "play/Outfit_wardrobe.h"
#include "play/Outfit_wearer.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;

PlayerBody player_body(const GameManager_AR* gm, BodyLookup lookup) {
    PlayerBody body;
    if (!gm) return body;
    body.gm_ = gm;
    body.lookup_ = lookup;
    body.character_ = current_character(*gm, gm->Players.size());
    return body;
}

SceneObject* PlayerBody::character() const {
    if (!gm_) return nullptr;
    if (lookup_ == BodyLookup::Reported) return wired_entry(*gm_, gm_->Players, character_, "Players");
    return entry_of(gm_->Players, character_);
}

SceneObject* PlayerBody::ragdoll() const {
    if (!gm_) return nullptr;
    auto* players = gm_->scene().find<frontend::Player_manager>();
    // A quiet lookup treats a missing Player_manager like a missing entry: no ragdoll and no
    // report.
    if (lookup_ == BodyLookup::Quiet) return players ? entry_of(players->RagDoll_Prefab, character_) : nullptr;
    if (!players) {
        report_wiring_fault(*gm_, "no Player_manager in the scene to hold the ragdolls");
        return nullptr;
    }
    return wired_entry(*players, players->RagDoll_Prefab, character_, "RagDoll_Prefab");
}

void dress_player(const GameManager_AR* gm) {
    const PlayerBody body = player_body(gm);
    if (!gm || !gm->services().keys) return;
    // The outfit is looked up once for the character's index and given to both bodies, so the
    // clothes stay the same when the ragdoll takes over.
    const int worn = worn_outfit(*gm->services().keys, gm->services().log, body.character_);
    for (SceneObject* o : {body.character(), body.ragdoll()})
        if (o && o->get<Outfit_wearer>()) dress(*o, worn);  // a scene without outfits is left alone
}

SceneObject* PlayerBody::in_world() const {
    SceneObject* body = character();
    // The character is tried first, so the ragdoll is looked up only when the character is absent
    // or not live.
    if (body && body->live()) return body;
    // Knocked over: the ragdoll lies where the character is.
    if (SceneObject* doll = ragdoll(); doll && doll->live()) return doll;
    return body;
}

}  // namespace play
