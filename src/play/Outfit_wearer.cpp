/*
 * Paints an outfit on the object it sits on and keeps the hat on its head. wear sets colours,
 * patterns and shapes once per change, while place_hat runs on every frame, because the head moves
 * with the animated pose or with the limp ragdoll. The first look is remembered before it is
 * painted over, so that outfit 0 can bring it back. drive_command changes nothing and reports what
 * each body of a runner wears next to what the save holds.
 */
#include "play/Outfit_wearer.h"

#include "platform/character/animator.h"
#include "platform/character/ragdoll.h"
#include "frontend/Player_manager.h"
#include "platform/core/drive_command.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/render/mesh_renderer.h"
#include "platform/services/debug_log.h"
#include "platform/services/saved_keys.h"
#include "play/GameManager_AR.h"
#include "play/Ghost_runner.h"
#include "play/Outfit_catalog.h"
#include "play/Outfit_wardrobe.h"
#include "play/scene_wiring.h"

namespace play {

using platform::MeshRenderer;
using platform::Quat;
using platform::SceneObject;
using platform::Vec3;

namespace {

constexpr float kDesignHeight = 1.8f;  // the hats are sized for a runner this tall
// The humanoid's head (see the engine's humanoid shape), in shares of the
// standing height: hips above the feet, top of the head above the hips.
constexpr float kHipShare = 0.47f;
// Upright, the shares add up to 0.47 + 0.545 = 1.015, which puts the top of the head about 1.83 m
// above the feet of a 1.8 m runner.
constexpr float kHeadTopShare = 0.545f;

MeshRenderer* renderer(const platform::ObjectRef& o) { return o ? o->get<MeshRenderer>() : nullptr; }

// What `body` wears; -1 without a body or an Outfit_wearer on it.
long long wears(const SceneObject* body) {
    // The -1 keeps a body that cannot be dressed apart from one in outfit 0; worn_by answers 0 for
    // both.
    const auto* w = body ? body->get<Outfit_wearer>() : nullptr;
    return w ? w->worn() : -1;
}

}  // namespace

void Outfit_wearer::describe(platform::Describer<Outfit_wearer>& d) {
    d.field("Hat", &Outfit_wearer::Hat);
    d.field("Hat_brim", &Outfit_wearer::Hat_brim);
}

void Outfit_wearer::report(const std::string& what) const {
    if (auto* log = services().log) log->write("Outfit_wearer on '" + object().path() + "': " + what);
}

void Outfit_wearer::keep_own_look() {
    // Copied only once, before the first painting; a later copy would take an outfit's colours for
    // the runner's own.
    if (own_kept_) return;
    if (const auto* body = object().get<MeshRenderer>()) {
        own_color_ = body->color;
        own_pattern_ = body->pattern;
    }
    own_kept_ = true;
}

void Outfit_wearer::wear(const Outfit& outfit) {
    keep_own_look();
    auto* body = object().get<MeshRenderer>();
    if (!body) {
        report("no MeshRenderer to dress");
        return;
    }
    // Set only when there is a body to paint, so worn_ does not name an outfit that was never put
    // on.
    worn_ = outfit.id;
    body->color = outfit.id == 0 ? own_color_ : outfit.color;
    body->pattern = outfit.id == 0 ? own_pattern_ : outfit.pattern;
    // The hat takes the body's opacity, so a see-through ghost gets a see-through hat, which
    // put_on also keeps from casting a shadow.
    put_on(Hat, outfit.crown, body->opacity);
    put_on(Hat_brim, outfit.brim, body->opacity);
    // Placed now and not at the next tick, so a part that was just shown does not start where it
    // last lay.
    place_hat();
}

void Outfit_wearer::put_on(const platform::ObjectRef& part, const Outfit_hat_part& look, float opacity) {
    MeshRenderer* mr = renderer(part);
    if (!mr) {
        // Reported only when the outfit needs the part; a runner without hat objects can wear
        // hatless outfits without filling the log.
        if (!look.shape.empty()) report("a hat part has no MeshRenderer");
        return;
    }
    // An empty shape hides the part, so the hat of the previous outfit does not stay on.
    part->set_active(!look.shape.empty());
    if (look.shape.empty()) return;
    mr->shape = look.shape;
    mr->color = look.color;
    mr->pattern = look.pattern;
    mr->opacity = opacity;
    mr->cast_shadows = opacity >= 1.0f;
}

void Outfit_wearer::place(const platform::ObjectRef& part, const Outfit_hat_part& look, const Vec3& top,
                          const Quat& head, float scale) {
    MeshRenderer* mr = renderer(part);
    if (!mr || look.shape.empty()) return;
    // The offset is given in the head's axes and is turned with the head before it is added, so
    // the hat tilts along instead of sliding off.
    part->set_position(top + head * (look.offset * scale));
    part->set_rotation(head);
    mr->size = look.size * scale;
}

void Outfit_wearer::place_hat() {
    const Outfit* outfit = find_outfit(worn_);
    const auto* body = object().get<MeshRenderer>();
    // The crown decides whether there is a hat to place, so a hat of one part must be given as the
    // crown, not as the brim.
    if (!outfit || !body || outfit->crown.shape.empty()) return;
    const float height = body->size.y;
    // A runner 0.9 m tall gets 0.9 / 1.8 = 0.5, which halves both the sizes and the offsets of the
    // hat.
    const float scale = height / kDesignHeight;
    Vec3 top;
    Quat head;
    const auto* doll = object().get<platform::Ragdoll>();
    const SceneObject* head_body = doll && doll->limp() ? doll->part(platform::Ragdoll::Head) : nullptr;
    if (head_body) {
        // Lying limp: on the head body, whose centre is the middle of the head.
        head = head_body->rotation();
        // From the middle of the head to its top is 0.09 of the height, 0.162 m for a runner of
        // 1.8 m.
        top = head_body->position() + head * Vec3{0, 0.09f * height, 0};
    } else {
        platform::LimbPose pose;
        if (const auto* anim = object().get<platform::Animator>()) pose = anim->limbs();
        const Quat lean = Quat::axis_angle({1, 0, 0}, pose.lean);
        // Bob lifts the hips, and only the stretch above them leans. At 1.8 m without bob, upright
        // gives 0.846 + 0.981 = 1.827 m; a quarter turn of lean lays the 0.981 along z and leaves
        // a height of 0.846 m.
        const Vec3 local = Vec3{0, (kHipShare + pose.bob) * height, 0} + lean * Vec3{0, kHeadTopShare * height, 0};
        head = object().rotation() * lean;
        top = object().transform_point(local);
    }
    place(Hat, outfit->crown, top, head, scale);
    place(Hat_brim, outfit->brim, top, head, scale);
}

void Outfit_wearer::on_frame(float) { place_hat(); }

void Outfit_wearer::drive_command(platform::Scene& scene, const platform::DriveArgs& args, platform::DriveAnswer& answer) {
    const GameManager_AR* gm = GameManager_AR::instance();
    const auto* stage = scene.find<frontend::Player_manager>();
    const platform::SavedKeys* keys = scene.services().keys;
    if (!gm || !stage || !keys) return answer.fail("the scene has no game manager, Player_manager or saved keys");
    const int count = static_cast<int>(gm->Players.size());
    int c = current_character(*gm, gm->Players.size());
    if (args.has("runner")) {
        const auto n = args.integer("runner");
        // Tested before the cast to int, so an oversized number is refused and not cut down.
        // Runners count from 1 in the command and from 0 in the arrays: with 4 runners, 4 becomes
        // index 3.
        if (!n || *n < 1 || *n > count) return answer.fail("'runner' must be a runner number from 1 to " + std::to_string(count));
        c = static_cast<int>(*n) - 1;
    }
    const SceneObject* character = entry_of(gm->Players, c);
    const auto* ghosts = scene.find<Ghost_runner>();
    const auto owned = owned_outfits(*keys, scene.services().log);
    const auto* look = character ? character->get<MeshRenderer>() : nullptr;
    const auto* wearer = character ? character->get<Outfit_wearer>() : nullptr;
    // The ghost is a single object and not one per runner, so its entry tells what it wears now,
    // whichever runner was asked for.
    answer.set("runner", c + 1)
        .set("character", wears(character))
        .set("ragdoll", wears(entry_of(stage->RagDoll_Prefab, c)))
        .set("stage", wears(entry_of(stage->Players, c)))
        .set("ghost", wears(ghosts ? ghosts->Ghost.get() : nullptr))
        .set("kept", worn_outfit(*keys, scene.services().log, c))
        .set("owned", std::vector<double>(owned.begin(), owned.end()))
        .set("character_color", look ? std::vector<double>{look->color.x, look->color.y, look->color.z} : std::vector<double>{})
        .set("hat", wearer && wearer->Hat && wearer->Hat->active_self());
}

}  // namespace play
