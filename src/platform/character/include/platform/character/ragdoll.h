// A ragdoll: real physics bodies for pelvis, torso, head, upper and lower
// arms and legs, joined by cone-twist joints (waist, neck, shoulders, hips)
// and hinges (elbows, knees).
//
// The ragdoll's object stands for the character: its origin is at the feet,
// it faces +Z, and `height` is the standing height. The bodies live on
// objects of their own under a holder root object named "<object>.ragdoll",
// which the ragdoll keeps shown while its object is live and hidden while it
// is not (hiding the object removes the bodies from the physics world;
// showing it places them again in the pose). The holder stays at the world
// origin, so moving the ragdoll's object never drags the bodies.
//
// With the Animator on the same object on (or with no Animator) the bodies
// are kinematic and follow the animated pose at the object's transform every
// physics step: nothing falls. With it off they are dynamic and fall limp,
// starting with the velocity of their last motion. Switching the animator on
// again snaps them back into the pose at the object's current transform.
//
// A ragdoll that stands in for a character (`source`) starts where the
// character was drawn: shown, it turns to the character's facing and takes
// the pose of the character's Animator (state, cycle and limbs), and while
// it is held in the pose it moves on with the character's last measured
// velocity, so the bodies go limp with that motion and the fall begins at
// once. Going limp after such a start, the upper body also gets
// `knock_speed` backwards, so that even a ragdoll that stood still tips over
// instead of balancing on its feet.
//
// While limp, the object follows the pelvis: its position becomes the point
// of the ground straight below the pelvis (found by a ray down to
// `ground_probe` metres; without ground there, the pelvis lowered by its
// standing height). So a character placed at the ragdoll's position stands
// up where the ragdoll lies. The object's rotation is left alone.
#pragma once

#include <array>

#include "platform/character/animator.h"
#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/physics/physics_world.h"
#include "platform/core/refs.h"

namespace platform {

class RigidBody;

class Ragdoll : public Component {
public:
    enum Part : int {
        Pelvis,
        Torso,
        Head,
        UpperArmLeft,
        LowerArmLeft,
        UpperArmRight,
        LowerArmRight,
        UpperLegLeft,
        LowerLegLeft,
        UpperLegRight,
        LowerLegRight,
        PartCount
    };
    static const char* part_name(Part p);

    float height = 1.8f;          // m, standing height; the parts are sized from it
    float mass = 60.0f;           // kg, shared out over the parts
    float friction = 0.8f;        // of every part
    float linear_damping = 0.05f; // of every part (see RigidBody)
    float angular_damping = 0.3f;
    float ground_probe = 3.0f;    // m below the pelvis searched for the ground
    ObjectRef source;             // the character it stands in for; none: starts from its own pose
    float knock_speed = 1.5f;     // m/s backwards given to the upper body on going limp after a start from `source`

    static void describe(Describer<Ragdoll>& d) {
        d.field("height", &Ragdoll::height);
        d.field("mass", &Ragdoll::mass);
        d.field("friction", &Ragdoll::friction);
        d.field("linear_damping", &Ragdoll::linear_damping);
        d.field("angular_damping", &Ragdoll::angular_damping);
        d.field("ground_probe", &Ragdoll::ground_probe);
        d.field("source", &Ragdoll::source);
        d.field("knock_speed", &Ragdoll::knock_speed);
    }

    // The object carrying a part's body (nullptr before creation).
    SceneObject* part(Part p) const { return parts_[p].get(); }
    RigidBody* body(Part p) const;
    SceneObject* holder() const { return holder_.get(); }
    // Limp: the bodies are dynamic (the animator is off).
    bool limp() const { return limp_; }
    Vec3 pelvis_position() const;

    // A part's place in the ragdoll's own axes (origin at the feet) in a pose.
    struct Placement {
        Vec3 position;
        Quat rotation;
    };
    static Placement place(Part p, const LimbPose& pose, float height);

    // Called by the Animator on the same object when it is switched.
    void animator_switched(bool on);

    void on_created() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_destroyed() override;
    void on_physics(float delta) override;
    void on_frame(float delta) override;

private:
    bool animated() const;
    void build_parts();
    void pose_parts();  // every part to the current pose at the object's transform
    void set_limp(bool limp);
    void follow_pelvis();
    void start_from(const SceneObject& character);

    Vec3 carry_{};          // m/s the held pose moves on with after a start from `source`
    bool carried_ = false;  // started from `source` and not yet limp since

    std::array<ObjectRef, PartCount> parts_{};
    ObjectRef holder_;
    std::array<ConstraintId, 10> joints_{};
    bool limp_ = false;
};

}  // namespace platform
