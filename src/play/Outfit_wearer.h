// What a runner's body wears: sits on every object drawn as a runner (the
// course characters, their ragdolls, the ghost and the stage models), beside
// its humanoid MeshRenderer.
//
// The own look (outfit 0) is the renderer's colour and pattern as the scene
// set them, kept at the first dressing. An outfit's hat is drawn by the two
// hat objects (children of the runner with a MeshRenderer each, hidden while
// no hat is worn); every frame they are put on the head: on the standing or
// running body from the Animator's pose, on a ragdoll lying limp on its head
// body. The hat takes the body's opacity, so a see-through ghost wears a
// see-through hat. Hat objects have no collider: they change nothing in a race.
#pragma once

#include <string>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace platform {
class DriveArgs;
class DriveAnswer;
class Scene;
}  // namespace platform

namespace play {

struct Outfit;
struct Outfit_hat_part;

class Outfit_wearer : public platform::Component {
public:
    platform::ObjectRef Hat;       // the hat's first part (a MeshRenderer)
    platform::ObjectRef Hat_brim;  // the hat's second part (a MeshRenderer)

    // Puts `outfit` on (the own look for outfit 0).
    void wear(const Outfit& outfit);
    int worn() const { return worn_; }

    void on_frame(float delta) override;

    static void describe(platform::Describer<Outfit_wearer>& d);

    // The drive command "outfit": what a runner wears, read off its bodies.
    // {"runner": N} picks runner number N (default: the chosen one). Answers
    // "runner", "character" (its course character), "ragdoll", "stage" (its
    // stage model), "ghost" (the ghost, which wears the chosen runner's
    // outfit), each an outfit id or -1 for a body without an Outfit_wearer;
    // "kept" (the id the save keeps for it), "owned" (the owned ids),
    // "character_color" and "hat" (the course character wears a hat).
    static void drive_command(platform::Scene& scene, const platform::DriveArgs& args, platform::DriveAnswer& answer);

private:
    void keep_own_look();
    void put_on(const platform::ObjectRef& part, const Outfit_hat_part& look, float opacity);
    void place_hat();
    void place(const platform::ObjectRef& part, const Outfit_hat_part& look, const platform::Vec3& top,
               const platform::Quat& head, float scale);
    void report(const std::string& what) const;

    int worn_ = 0;
    bool own_kept_ = false;
    platform::Vec3 own_color_{};
    std::string own_pattern_;
};

}  // namespace play
