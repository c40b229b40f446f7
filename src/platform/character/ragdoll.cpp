/*
 * Builds a jointed body from simple colliders and runs it in two states: held, where kinematic
 * parts are moved into the animator's pose on each physics step, and limp, where the bodies move
 * freely under their joints. skeleton() turns a limb pose into placements in local axes, and both
 * the joint setup and the posing start from it. limp_ records the state and set_limp() changes it.
 * While held, the object leads the parts; while limp, the object follows the pelvis. The parts
 * hang under a separate holder object, which is switched and destroyed along with this one.
 */
#include "platform/character/ragdoll.h"

#include <string>

#include "platform/physics/collider.h"
#include "platform/services/debug_log.h"
#include "platform/physics/rigid_body.h"
#include "platform/core/field_checks.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"

namespace platform {

namespace {

// Body plan, in fractions of the standing height. Joints: hips at 0.47,
// waist 0.56, shoulders 0.79, neck 0.82; feet at 0.
enum class Shape { Box, Sphere, Capsule };
struct BodyPart {
    const char* name;
    Shape shape;
    Vec3 size;         // box: full extents; sphere: radius in x; capsule: radius in x, whole length in y
    float mass_share;  // of the ragdoll's mass
};
// Indexed by Part, so the rows must keep the enum's order, and each lower limb must directly
// follow its upper one because skeleton() finds it with + 1. The mass shares add up to 1.
constexpr BodyPart kBodyParts[Ragdoll::PartCount] = {
    {"pelvis", Shape::Box, {0.28f, 0.12f, 0.15f}, 0.15f},
    {"torso", Shape::Box, {0.30f, 0.24f, 0.15f}, 0.29f},
    {"head", Shape::Sphere, {0.085f, 0, 0}, 0.08f},
    {"upper_arm_left", Shape::Capsule, {0.04f, 0.17f, 0}, 0.035f},
    {"lower_arm_left", Shape::Capsule, {0.035f, 0.16f, 0}, 0.025f},
    {"upper_arm_right", Shape::Capsule, {0.04f, 0.17f, 0}, 0.035f},
    {"lower_arm_right", Shape::Capsule, {0.035f, 0.16f, 0}, 0.025f},
    {"upper_leg_left", Shape::Capsule, {0.055f, 0.24f, 0}, 0.12f},
    {"lower_leg_left", Shape::Capsule, {0.05f, 0.23f, 0}, 0.06f},
    {"upper_leg_right", Shape::Capsule, {0.055f, 0.24f, 0}, 0.12f},
    {"lower_leg_right", Shape::Capsule, {0.05f, 0.23f, 0}, 0.06f},
};
// The shoulder and neck offsets count from the waist, not the ground: 0.56 + 0.23 gives the
// shoulders' 0.79.
constexpr float kHipY = 0.47f, kHipX = 0.085f, kWaistY = 0.56f, kShoulderUp = 0.23f, kShoulderX = 0.2f;
constexpr float kNeckUp = 0.26f;
constexpr float kPelvisY = 0.50f;  // pelvis centre when standing

Quat rot_x(float deg) { return Quat::axis_angle({1, 0, 0}, deg); }
Quat rot_z(float deg) { return Quat::axis_angle({0, 0, 1}, deg); }

// The joints of a pose, in the ragdoll's own axes.
struct Joints {
    Vec3 waist, neck, shoulder[2], elbow[2], hip[2], knee[2];
};

// Works outwards from the root, so each limb's rotation builds on its parent's; the legs hang from
// the root and ignore the lean. A limb's position is its centre, half a length down its own axis
// from the joint. With s = 1.8 and all angles and bob at zero, the hip is at 0.846, the knee at
// 0.414 and the lower leg ends at 0, because 0.24 + 0.23 equals the hip height of 0.47.
void skeleton(const LimbPose& lp, float s, Ragdoll::Placement out[Ragdoll::PartCount], Joints& j) {
    const Vec3 root{0, lp.bob * s, 0};
    out[Ragdoll::Pelvis] = {root + Vec3{0, kPelvisY * s, 0}, {}};
    j.waist = root + Vec3{0, kWaistY * s, 0};
    const Quat upper = rot_x(lp.lean);
    out[Ragdoll::Torso] = {j.waist + upper * Vec3{0, 0.13f * s, 0}, upper};
    j.neck = j.waist + upper * Vec3{0, kNeckUp * s, 0};
    out[Ragdoll::Head] = {j.neck + upper * Vec3{0, 0.095f * s, 0}, upper};
    for (int side = 0; side < 2; ++side) {
        const float sx = side == 0 ? -1.0f : 1.0f;  // left is -X
        const float arm_swing = side == 0 ? lp.left_arm_swing : lp.right_arm_swing;
        const float raise = side == 0 ? lp.left_arm_raise : lp.right_arm_raise;
        const float elbow = side == 0 ? lp.left_elbow : lp.right_elbow;
        const float leg_swing = side == 0 ? lp.left_leg_swing : lp.right_leg_swing;
        const float knee = side == 0 ? lp.left_knee : lp.right_knee;
        const int ua = side == 0 ? Ragdoll::UpperArmLeft : Ragdoll::UpperArmRight;
        const int ul = side == 0 ? Ragdoll::UpperLegLeft : Ragdoll::UpperLegRight;
        const float ua_len = kBodyParts[ua].size.y * s, la_len = kBodyParts[ua + 1].size.y * s;
        const float ul_len = kBodyParts[ul].size.y * s, ll_len = kBodyParts[ul + 1].size.y * s;

        j.shoulder[side] = j.waist + upper * Vec3{sx * kShoulderX * s, kShoulderUp * s, 0};
        // Starting from the torso's rotation makes the arm lean with it. sx mirrors the raise, so
        // equal values move both arms symmetrically.
        const Quat qa = upper * rot_x(-arm_swing) * rot_z(sx * raise);
        out[ua] = {j.shoulder[side] + qa * Vec3{0, -ua_len * 0.5f, 0}, qa};
        j.elbow[side] = j.shoulder[side] + qa * Vec3{0, -ua_len, 0};
        const Quat qf = qa * rot_x(-elbow);
        out[ua + 1] = {j.elbow[side] + qf * Vec3{0, -la_len * 0.5f, 0}, qf};

        j.hip[side] = root + Vec3{sx * kHipX * s, kHipY * s, 0};
        const Quat ql = rot_x(-leg_swing);
        out[ul] = {j.hip[side] + ql * Vec3{0, -ul_len * 0.5f, 0}, ql};
        j.knee[side] = j.hip[side] + ql * Vec3{0, -ul_len, 0};
        // The knee angle keeps its sign while the elbow's is negated: the two joints fold in
        // opposite directions.
        const Quat qk = ql * rot_x(knee);
        out[ul + 1] = {j.knee[side] + qk * Vec3{0, -ll_len * 0.5f, 0}, qk};
    }
}

}  // namespace

const char* Ragdoll::part_name(Part p) { return p >= 0 && p < PartCount ? kBodyParts[p].name : "?"; }

// Computes the whole skeleton to answer for one part. The result is in the ragdoll's own axes, so
// the object's rotation and position are still to be applied. p indexes the array directly and
// must be below PartCount.
Ragdoll::Placement Ragdoll::place(Part p, const LimbPose& pose, float h) {
    Placement all[PartCount];
    Joints j;
    skeleton(pose, h, all, j);
    return all[p];
}

RigidBody* Ragdoll::body(Part p) const {
    SceneObject* o = part(p);
    return o ? o->get<RigidBody>() : nullptr;
}

Vec3 Ragdoll::pelvis_position() const {
    SceneObject* o = part(Pelvis);
    return o ? o->position() : object().position();
}

// An object without an Animator counts as animated, so on_physics() holds it in the default pose
// instead of letting it go limp.
bool Ragdoll::animated() const {
    const Animator* a = object().get<Animator>();
    return !a || a->enabled();
}

// The fields are corrected first because build_parts() copies size, mass and friction into the
// parts.
void Ragdoll::on_created() {
    keep_at_least(*this, "Ragdoll", "height", height, 0.1f);
    keep_at_least(*this, "Ragdoll", "mass", mass, 0.1f);
    keep_at_least(*this, "Ragdoll", "friction", friction, 0.0f);
    keep_at_least(*this, "Ragdoll", "ground_probe", ground_probe, 0.0f);
    build_parts();
    limp_ = false;
}

void Ragdoll::build_parts() {
    Scene& sc = scene();
    const float s = height > 0.1f ? height : 0.1f;
    // No parent is passed, so the holder does not belong to this object: posing, activation and
    // destruction all have to be carried over by hand.
    SceneObject& holder = sc.create_object(object().name() + ".ragdoll");
    holder.set_active(false);  // shown while the ragdoll's object is live
    holder_ = holder.ref();
    for (int i = 0; i < PartCount; ++i) {
        const BodyPart& piece = kBodyParts[i];
        SceneObject& o = sc.create_object(piece.name, &holder);
        Collider* c = nullptr;
        switch (piece.shape) {
            case Shape::Box: {
                auto& box = sc.add_component<BoxCollider>(o);
                box.size = piece.size * s;
                c = &box;
                break;
            }
            case Shape::Sphere: {
                auto& sphere = sc.add_component<SphereCollider>(o);
                sphere.radius = piece.size.x * s;
                c = &sphere;
                break;
            }
            case Shape::Capsule: {
                auto& cap = sc.add_component<CapsuleCollider>(o);
                cap.radius = piece.size.x * s;
                cap.height = piece.size.y * s;
                cap.axis = 1;
                c = &cap;
                break;
            }
        }
        c->has_material = true;
        c->friction = friction;
        c->bounciness = 0;
        auto& rb = sc.add_component<RigidBody>(o);
        rb.mass = mass * piece.mass_share;
        rb.linear_damping = linear_damping;
        rb.angular_damping = angular_damping;
        // Matches limp_ being false after creation; set_limp(true) later frees the bodies.
        rb.is_kinematic = true;
        parts_[i] = o.ref();
    }
    pose_parts();  // the rest pose: the joints are measured from it
    sc.build(holder);

    PhysicsWorld* world = PhysicsWorld::of(sc);
    // Without a physics world the parts still exist and can be posed, but they have no joints.
    if (!world) return;
    // Joints in the rest pose (limbs hanging straight), in world axes.
    Placement rest[PartCount];
    Joints j;
    skeleton(LimbPose{}, s, rest, j);
    const Vec3 at = object().position();
    const Quat turn = object().rotation();
    auto W = [&](const Vec3& local) { return at + turn * local; };
    const Vec3 up = turn * Vec3{0, 1, 0}, down = -up, right = turn * Vec3{1, 0, 0};
    // Dereferences without a check, which holds only because every part was given a body in the
    // loop above.
    auto rb = [&](int p) -> RigidBody& { return *body(static_cast<Part>(p)); };
    // Counts to 10: two joints along the spine, then four for each side. joints_ must have room
    // for them all.
    int n = 0;
    joints_[n++] = world->add_cone_twist(rb(Pelvis), rb(Torso), W(j.waist), up, 25, 25, 15);
    joints_[n++] = world->add_cone_twist(rb(Torso), rb(Head), W(j.neck), up, 35, 35, 40);
    for (int side = 0; side < 2; ++side) {
        const int ua = side == 0 ? UpperArmLeft : UpperArmRight;
        const int ul = side == 0 ? UpperLegLeft : UpperLegRight;
        joints_[n++] = world->add_cone_twist(rb(Torso), rb(ua), W(j.shoulder[side]), down, 80, 80, 45);
        // Bullet measures the hinge angle against the axis' turning sense:
        // about +X a forward-folding elbow reads positive.
        joints_[n++] = world->add_hinge(rb(ua), rb(ua + 1), W(j.elbow[side]), right, -5, 140);
        joints_[n++] = world->add_cone_twist(rb(Pelvis), rb(ul), W(j.hip[side]), down, 50, 50, 20);
        // The elbow's range mirrored, since the knee folds the other way: 140 of bend and 5 beyond
        // straight.
        joints_[n++] = world->add_hinge(rb(ul), rb(ul + 1), W(j.knee[side]), right, -140, 5);
    }
}

// Places the parts in world space from the object's transform and the animator's current limbs.
// Parts that no longer exist are skipped.
void Ragdoll::pose_parts() {
    const Animator* a = object().get<Animator>();
    const LimbPose lp = a ? a->limbs() : LimbPose{};
    Placement all[PartCount];
    Joints j;
    skeleton(lp, height > 0.1f ? height : 0.1f, all, j);
    const Vec3 at = object().position();
    const Quat turn = object().rotation();
    for (int i = 0; i < PartCount; ++i) {
        SceneObject* o = parts_[i].get();
        if (!o) continue;
        o->set_position(at + turn * all[i].position);
        o->set_rotation(turn * all[i].rotation);
    }
}

void Ragdoll::set_limp(bool limp) {
    if (!limp) pose_parts();
    // The knock needs a real change from held to limp after start_from(), so repeated calls while
    // limp add nothing. It must be read before limp_ and carried_ are updated below.
    const bool knock = limp && !limp_ && carried_;
    const Vec3 back = object().rotation() * Vec3{0, 0, -1};
    for (int i = 0; i < PartCount; ++i) {
        if (RigidBody* rb = body(static_cast<Part>(i))) {
            // Comes before the impulse, which a kinematic body would not respond to.
            rb->set_is_kinematic(!limp);
            if (!limp) {
                // Clears what is left of a fall, so that old motion does not return when the body
                // is next freed.
                rb->set_velocity({});
                rb->set_angular_velocity({});
            }
            // The held pose's motion carries over by itself (see rigid_body.h);
            // the knock is added on top, to everything above the hips.
            const bool upper = i != Pelvis && i != UpperLegLeft && i != LowerLegLeft && i != UpperLegRight &&
                               i != LowerLegRight;
            // Scaling by the part's mass gives each part the same speed change: with knock_speed
            // 3, a part of mass 2 gets an impulse of 6 and gains 3.
            if (knock && upper) rb->add_impulse(back * (knock_speed * rb->mass));
        }
    }
    if (limp) carried_ = false;
    limp_ = limp;
}

// Takes over the character's heading, pose and velocity but not its position. carried_ is set even
// when the character has no Animator; carry_ is then zero and the knock still applies.
void Ragdoll::start_from(const SceneObject& character) {
    object().set_rotation(character.rotation());
    carry_ = {};
    carried_ = true;
    if (const Animator* drawn = character.get<Animator>()) {
        if (Animator* mine = object().get<Animator>()) mine->take_pose(*drawn);
        carry_ = drawn->velocity();
    }
}

void Ragdoll::animator_switched(bool on) {
    if (!live()) {
        limp_ = false;  // placed again in the pose when shown
        return;
    }
    if (on) {
        // Moves the object under the fallen body first, because set_limp(false) puts the parts at
        // the object's transform.
        if (limp_) follow_pelvis();
        set_limp(false);
    } else {
        set_limp(true);
    }
}

void Ragdoll::on_activated() {
    SceneObject* h = holder_.get();
    if (!h) return;
    // Bodies come back in the pose at the object's transform, kinematic at
    // first; a ragdoll shown with its animator off goes limp from there.
    carried_ = false;
    if (const SceneObject* character = source.get(); character && character != &object()) start_from(*character);
    limp_ = true;
    set_limp(false);
    h->set_active(true);
    // set_limp(false) has just cleared limp_, so this counts as a change to limp and a ragdoll
    // started from a character gets its knock here.
    if (!animated()) set_limp(true);
}

void Ragdoll::on_deactivated() {
    if (SceneObject* h = holder_.get()) h->set_active(false);
}

void Ragdoll::on_destroyed() {
    if (SceneObject* h = holder_.get()) scene().destroy(*h);
}

void Ragdoll::on_physics(float delta) {
    const bool anim = animated();
    // Equal flags mean a mismatch: animated yet limp, or neither animated nor limp.
    if (anim == limp_) set_limp(!anim);  // switched without telling us (a scene field)
    if (limp_) return;
    // Keeps the character's motion going while the pose is still held; the parts follow through
    // pose_parts().
    if (carried_) object().set_position(object().position() + carry_ * delta);
    pose_parts();
}

void Ragdoll::on_frame(float) {
    if (limp_) follow_pelvis();
}

// Puts the object at ground level below the pelvis and leaves its rotation alone. If the ray finds
// nothing, the ground is taken to be a standing pelvis height below: 0.9 for a height of 1.8.
void Ragdoll::follow_pelvis() {
    SceneObject* pelvis = part(Pelvis);
    if (!pelvis) return;
    const Vec3 p = pelvis->position();
    float ground = p.y - kPelvisY * height;
    if (PhysicsWorld* world = PhysicsWorld::of(scene())) {
        QueryFilter filter;
        // The ray starts inside the pelvis, so the ragdoll's holder is named as what to ignore.
        filter.ignore = holder_.get();
        if (auto hit = world->raycast(p, p - Vec3{0, ground_probe, 0}, filter)) ground = hit->point.y;
    }
    object().set_position({p.x, ground, p.z});
}

}  // namespace platform
