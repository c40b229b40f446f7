// Fall and recovery: the character swapped for its limp ragdoll and back.
#include "play/GameManager_AR.h"

#include <string>

#include "platform/character/animator.h"
#include "platform/core/scene.h"
#include "play/Runner_buzz.h"
#include "play/SoundsManager.h"
#include "play/player_body.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;

namespace {

// Every fall step raises the swapped-in body by this much on its local y axis,
// so that it never starts inside the ground.
constexpr float kSwapLift = 0.1f;
constexpr float kKnockedSeconds = 0.1f;  // ragdoll holds the pose, then goes limp
constexpr float kLimpSeconds = 2.0f;     // limp, then the character stands up

}  // namespace

void GameManager_AR::Player_fall_funtion() {
    play_sound(*this, &SoundsManager::hit_s);
    if (auto* buzz = scene().find<Runner_buzz>()) buzz->knocked_over();
    // A new hit always starts the fall from its first step.
    stop_routine("Player_fall_Cortine");
    start_routine("Player_fall_Cortine");
}

platform::Routine GameManager_AR::Player_fall_Cortine() {
    Player_RagDoll_Replace_fun();
    co_await platform::wait_seconds(kKnockedSeconds);
    if (SceneObject* ragdoll = player_body(this, BodyLookup::Reported).ragdoll())
        set_animator(*ragdoll, "RagDoll_Prefab", false);
    co_await platform::wait_seconds(kLimpSeconds);
    Player_RagDoll_Replace_fun2();
}

void GameManager_AR::Player_RagDoll_Replace_fun() {
    const PlayerBody body = player_body(this, BodyLookup::Reported);
    SceneObject* character = body.character();
    SceneObject* ragdoll = body.ragdoll();
    // Without both halves of the swap the character is left standing.
    if (!character || !ragdoll) return;
    set_animator(*ragdoll, "RagDoll_Prefab", true);
    const platform::Vec3 at = character->local_position();
    ragdoll->set_local_position(at + platform::Vec3{0, kSwapLift, 0});
    character->set_active(false);
    ragdoll->set_active(true);
}

void GameManager_AR::Player_RagDoll_Replace_fun2() {
    const PlayerBody body = player_body(this, BodyLookup::Reported);
    SceneObject* character = body.character();
    SceneObject* ragdoll = body.ragdoll();
    if (!character || !ragdoll) return;
    set_animator(*ragdoll, "RagDoll_Prefab", true);
    const platform::Vec3 at = ragdoll->local_position();
    ragdoll->set_active(false);
    character->set_local_position(at + platform::Vec3{0, kSwapLift, 0});
    character->set_active(true);
}

void GameManager_AR::set_animator(SceneObject& object, const char* field, bool on) {
    if (auto* animator = object.get<platform::Animator>()) {
        animator->set_enabled(on);
    } else {
        report_wiring_fault(*this, std::string(field) + " '" + object.path() + "' has no animator");
    }
}

}  // namespace play
