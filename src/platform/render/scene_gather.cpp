/*
 * Builds what one frame draws from a scene's live objects: colour lists of primitives for the
 * picture and caster lists for the sun's shadows, both kept per mesh and detail. The view comes
 * first, the shadow box is derived from it, and the walk takes its culling planes from both, so
 * that order must hold. Objects are culled whole, then split into parts that are culled again one
 * by one. The view and shadow box are filled in even when there is no camera.
 */
#include "platform/render/scene_gather.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/character/animator.h"
#include "platform/character/follow_camera.h"
#include "platform/character/ragdoll.h"
#include "platform/core/camera.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/view_clearance.h"
#include "platform/services/debug_log.h"

namespace platform {

bool DrawList::any_caster() const {
    return std::any_of(casters.begin(), casters.end(), [](const auto& l) { return !l.empty(); });
}

namespace {

const Vec3 kSunDir = normalized(Vec3{-0.45f, 0.82f, -0.38f});  // towards the sun

using Planes = std::array<std::array<float, 4>, 6>;

// Six planes (a, b, c, d) of a view-projection's frustum, inside where a*x + b*y + c*z + d >= 0.
Planes frustum_planes(const Mat4& vp) {
    // A point is inside when -w <= x <= w in clip space, and likewise for y and z. Written as w +
    // x >= 0 and w - x >= 0, each plane is the matrix's fourth row plus or minus one of the first
    // three.
    Planes pl{};
    for (int i = 0; i < 3; ++i) {
        for (int s = 0; s < 2; ++s) {
            auto& p = pl[static_cast<std::size_t>(i * 2 + s)];
            const float sign = s == 0 ? 1.0f : -1.0f;
            for (int c = 0; c < 4; ++c) p[static_cast<std::size_t>(c)] = vp.at(3, c) + sign * vp.at(i, c);
            // With a normal of length 1 the plane's value is a distance in metres, which
            // sphere_inside compares with a radius. A normal too short to divide by is left as it
            // is.
            const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            if (len > 1e-12f)
                for (float& v : p) v /= len;
        }
    }
    return pl;
}

// Errs towards keeping: a sphere just off a corner of the frustum can pass every plane. A centre 2
// m outside a plane is kept with r = 2 and dropped with r = 1.9.
bool sphere_inside(const Planes& pl, const Vec3& c, float r) {
    for (const auto& p : pl)
        if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -r) return false;
    return true;
}

// Radius of the unit mesh [-0.5, 0.5]^3 placed by `m`: half its longest axis.
float part_radius(const Mat4& m) {
    // Compares squared column lengths so that one square root is enough. Axes scaled 1, 4 and 2
    // give 0.5 * 4 * 1.001 = 2.002.
    float longest = 0;
    for (int c = 0; c < 3; ++c)
        longest = std::max(longest, m.at(0, c) * m.at(0, c) + m.at(1, c) * m.at(1, c) + m.at(2, c) * m.at(2, c));
    return 0.5f * std::sqrt(longest) * 1.001f;
}

Vec3 part_centre(const Mat4& m) { return {m.at(0, 3), m.at(1, 3), m.at(2, 3)}; }

// The drawing of one ragdoll body, sized from its collider.
void ragdoll_piece(Ragdoll::Part part, const SceneObject& body, std::vector<PrimitivePart>& out) {
    // A body with none of these colliders is drawn as a 10 cm piece; with several, the box wins
    // over the sphere and the sphere over the capsule.
    Vec3 size{0.1f, 0.1f, 0.1f};
    if (const auto* b = body.get<BoxCollider>()) size = b->size;
    else if (const auto* sp = body.get<SphereCollider>()) size = Vec3{2 * sp->radius, 2 * sp->radius, 2 * sp->radius};
    else if (const auto* k = body.get<CapsuleCollider>()) size = Vec3{2 * k->radius, k->height, 2 * k->radius};
    RagdollPiece piece = RagdollPiece::Torso;
    switch (part) {
        case Ragdoll::Pelvis: piece = RagdollPiece::Pelvis; break;
        case Ragdoll::Torso: piece = RagdollPiece::Torso; break;
        case Ragdoll::Head: piece = RagdollPiece::Head; break;
        case Ragdoll::UpperArmLeft:
        case Ragdoll::UpperArmRight: piece = RagdollPiece::UpperArm; break;
        case Ragdoll::LowerArmLeft:
        case Ragdoll::LowerArmRight: piece = RagdollPiece::LowerArm; break;
        case Ragdoll::UpperLegLeft:
        case Ragdoll::UpperLegRight: piece = RagdollPiece::UpperLeg; break;
        default: piece = RagdollPiece::LowerLeg; break;
    }
    ragdoll_piece_parts(piece, size, out);
}

// The colour of a part of a renderer: its own tint, or the renderer's colour tinted.
Vec3 part_colour(const MeshRenderer& mr, const PrimitivePart& p) {
    return p.fixed_color ? p.tint : Vec3{mr.color.x * p.tint.x, mr.color.y * p.tint.y, mr.color.z * p.tint.z};
}

// The pattern number the shaders draw: 5 (see-through) over any other.
int surface_shade(bool see_through, int pattern) { return see_through ? 5 : std::clamp(pattern, 0, 4); }

// Without a camera the view keeps its default pose and lens, and only the far distance comes from
// the settings. The height must be above 0, as the aspect divides by it.
FrameView frame_view(const Camera* cam, const GatherSettings& q, int width, int height) {
    FrameView v;
    v.far_m = q.draw_distance_m;
    if (cam) {
        v.camera = true;
        v.eye = cam->object().position();
        v.look = cam->object().rotation();
        v.fov_deg = std::clamp(cam->fov_deg, 5.0f, 150.0f);
        v.near_m = std::max(0.01f, cam->near_m);
        // At least twice the near distance, so the depth range is never empty. Near 0.3, a camera
        // far of 1000 and a draw distance of 200 give 200.
        v.far_m = std::max(v.near_m * 2, std::min(cam->far_m, q.draw_distance_m));
    }
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Mat4 view = Mat4::view(v.eye, v.look);
    const Mat4 proj = Mat4::perspective(v.fov_deg, aspect, v.near_m, v.far_m);
    v.view_proj = proj * view;
    return v;
}

// Centres the box ahead of the eye, as little behind it shows. A shadow range of 60 m gives a
// radius of 30 and a centre 24 m ahead, so along the view it covers from about 6 m behind the eye
// to 54 m ahead.
ShadowBox shadow_box(const FrameView& v, const GatherSettings& q) {
    const Vec3 fwd = v.look * Vec3{0, 0, 1};
    const float shadow_range = std::min(v.far_m, q.shadow_distance_m);
    const float radius = shadow_range * 0.5f;
    Vec3 centre = v.eye + fwd * (radius * 0.8f);
    // The up vector must not be parallel to the light, so a sun almost overhead would switch to
    // the z axis. The present direction has y of about 0.81 and uses y.
    const Quat light_rot = Quat::look_rotation(-kSunDir, std::fabs(kSunDir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0});
    // The box's width shared over the map's pixels: 60 m over 2048 pixels is about 0.029 m.
    const float texel = 2 * radius / static_cast<float>(q.shadow_map_px);
    {
        // Snap the centre to whole shadow texels so shadows do not shimmer as the camera moves.
        const Mat4 lv = Mat4::view({0, 0, 0}, light_rot);
        // Measured in the light's axes from the world origin, so the grid stays put while the
        // camera moves. Depth along the light is not snapped because it does not shift the texels.
        Vec3 c = lv.transform_point(centre);
        c.x = std::floor(c.x / texel) * texel;
        c.y = std::floor(c.y / texel) * texel;
        centre = Mat4::rotation(light_rot).transform_vector(c);
    }
    // The light's view starts three radii from the centre towards the sun, so casters well outside
    // the camera's range in that direction still fall inside the box. A radius of 30 gives a depth
    // of 180 m, starting 90 m out.
    const float depth_range = radius * 6.0f;
    const Mat4 light_view = Mat4::view(centre + kSunDir * (depth_range * 0.5f), light_rot);
    ShadowBox box;
    box.sun_dir = kSunDir;
    box.light_vp = Mat4::ortho(-radius, radius, -radius, radius, 0.0f, depth_range) * light_view;
    box.texel_m = texel;
    return box;
}

// The point a following camera keeps in view (see view_clearance.h): its
// runner's look height; none for any other camera.
const Vec3* runner_in_view(const Camera& cam, Vec3& point) {
    // The result points at the caller's `point`, which must live as long as the pointer is used.
    const FollowCamera* fc = cam.object().get<FollowCamera>();
    if (!fc) return nullptr;
    const SceneObject* t = fc->followed();
    if (!t || !t->live()) return nullptr;
    point = t->position() + Vec3{0, fc->look_height, 0};
    return &point;
}

// One frame's walk over the live objects: each primitive of a visible object
// goes to the colour list of its mesh, each primitive of a casting object
// inside the shadow box to the casters.
class Walk {
public:
    // Needs `out.view` and `out.shadow` already filled in, since the frustums, the eye and the
    // pixel scale are all taken from them here.
    Walk(DrawList& out, const Camera& cam, int height, std::vector<PrimitivePart>& parts,
         std::vector<std::string>& reported, DebugLog* log)
        : out_(out), eye_(out.view.eye), near_m_(out.view.near_m), fwd_(out.view.look * Vec3{0, 0, 1}),
          pixels_per_m_(0.5f * static_cast<float>(height) / std::tan(out.view.fov_deg * 0.5f * kPi / 180.0f)),
          frustum_(frustum_planes(out.view.view_proj)), light_frustum_(frustum_planes(out.shadow.light_vp)),
          keep_in_view_(runner_in_view(cam, runner_look_)), parts_(parts), reported_(reported), log_(log) {}

    // Counts an object once, however many of its components were drawn. Each call stands left of
    // `|| drawn`, so a component is still listed after an earlier one has set the flag.
    void object(const SceneObject& obj) {
        bool drawn = false;
        for (const auto& c : obj.components()) {
            if (auto* mr = dynamic_cast<const MeshRenderer*>(c.get())) {
                const Ragdoll* rd = mr->shape == "humanoid" ? obj.get<Ragdoll>() : nullptr;
                if (rd && rd->limp() && rd->part(Ragdoll::Pelvis))
                    drawn = limp_ragdoll(*mr, *rd) || drawn;
                else
                    drawn = mesh(obj, *mr) || drawn;
            } else if (auto* pe = dynamic_cast<const ParticleEmitter*>(c.get())) {
                drawn = particles(*pe) || drawn;
            }
        }
        if (drawn) ++out_.objects;
    }

private:
    // Lists one primitive placed by `model`; 1 when it went to the colour list.
    int add(const Mat4& model, const Vec3& color, bool emissive, PrimitiveMesh mesh, bool visible, bool cast, int shade) {
        // `visible` and `cast` are the verdicts on the whole object; the part is tested again
        // against each frustum, since a large object may be only partly inside.
        const float r = part_radius(model);
        const Vec3 c = part_centre(model);
        DrawInstance in;
        std::copy_n(model.m, 16, in.model);
        in.color[0] = color.x;
        in.color[1] = color.y;
        in.color[2] = color.z;
        // Packs two values into the fourth channel. Shades 0 to 5 take 0 to 0.4, and an emissive
        // part adds 0.6, so the two ranges do not overlap: emissive with shade 3 is 0.84.
        in.color[3] = (emissive ? 0.6f : 0.0f) + 0.08f * static_cast<float>(shade);
        int drawn = 0;
        if (visible) {
            const float depth = dot(c - eye_, fwd_);
            // The part's width in pixels. At 60 degrees and 1080 pixels high the scale is about
            // 935, so a part 1 m across and 10 m away covers about 94. Holding the depth at the
            // near distance or more avoids dividing by zero or a negative for parts beside or
            // behind the eye.
            const float across = 2 * r * pixels_per_m_ / std::max(depth, near_m_);
            if (across >= kCullPixels && (depth + r > near_m_) && sphere_inside(frustum_, c, r)) {
                const MeshDetail d = across < kLowDetailPixels ? MeshDetail::Low : MeshDetail::Full;
                out_.colour[draw_batch(mesh, d)].push_back({depth, in});
                drawn = 1;
            }
        }
        // Does not depend on `visible`: an object off screen, or left out of the picture, can
        // still throw a shadow into it. Casters too few texels wide are skipped, and the rest use
        // the low detail mesh.
        if (cast && 2 * r >= kMinCasterTexels * out_.shadow.texel_m && sphere_inside(light_frustum_, c, r))
            out_.casters[draw_batch(mesh, MeshDetail::Low)].push_back(in);
        return drawn;
    }

    // A limp ragdoll, from its falling bodies; whether it is in view.
    bool limp_ragdoll(const MeshRenderer& mr, const Ragdoll& rd) {
        // Half the body's height and half again, to leave room for sprawling limbs around the
        // pelvis: 1.8 m gives 1.35 m.
        const float r = 0.5f * std::max(mr.size.y, rd.height) * 1.5f;
        const Vec3 centre = rd.pelvis_position();
        const bool visible = sphere_inside(frustum_, centre, r);
        const bool cast = mr.cast_shadows && !mr.emissive && sphere_inside(light_frustum_, centre, r);
        if (!visible && !cast) return false;
        const int shade = surface_shade(mr.opacity < 1.0f, 0);
        for (int i = 0; i < Ragdoll::PartCount; ++i) {
            const SceneObject* po = rd.part(static_cast<Ragdoll::Part>(i));
            if (!po) continue;
            parts_.clear();
            ragdoll_piece(static_cast<Ragdoll::Part>(i), *po, parts_);
            // The parts were already sized from the body's collider, so the body is placed at
            // scale 1.
            const Mat4 world = Mat4::trs(po->position(), po->rotation(), {1, 1, 1});
            for (const PrimitivePart& p : parts_)
                out_.instances += add(world * p.local, part_colour(mr, p), mr.emissive || p.emissive, p.mesh, visible,
                                      cast, shade);
        }
        return visible;
    }

    // A renderer's shape on its object; whether any of it went to the colour list.
    bool mesh(const SceneObject& obj, const MeshRenderer& mr) {
        const Vec3 pos = obj.position();
        const Vec3 sc = obj.lossy_scale();
        // The largest scale, sign ignored, keeps the sphere around a shape that is stretched or
        // mirrored.
        const float smax = std::max({std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)});
        const float r = shape_bounding_radius(mr.shape, mr.size) * smax;
        bool visible = sphere_inside(frustum_, pos, r);
        const bool cast = mr.cast_shadows && !mr.emissive && sphere_inside(light_frustum_, pos, r);
        if (!visible && !cast) return false;
        // Asked only after the cheaper frustum test, and only for the picture; `cast` is left
        // alone.
        if (visible &&
            shape_blocks_view(mr.shape, mr.size, Mat4::trs(pos, obj.rotation(), sc), eye_, near_m_, keep_in_view_))
            visible = false;  // its inside, or in the way of the runner: left out, its shadow kept
        if (!visible && !cast) return false;
        LimbPose pose;
        if (mr.shape == "humanoid") {
            if (const Animator* a = obj.get<Animator>()) pose = a->limbs();
        }
        parts_.clear();
        if (!shape_parts(mr.shape, mr.size, pose, parts_)) {
            report_unknown_shape(obj, mr.shape);
            return false;
        }
        const Mat4 world = Mat4::trs(pos, obj.rotation(), sc);
        int shown = 0;
        // An unknown pattern name gives -1 and is drawn plain, as 0.
        const int shade = surface_shade(mr.opacity < 1.0f, std::max(0, MeshRenderer::pattern_number(mr.pattern)));
        for (const PrimitivePart& p : parts_)
            shown += add(world * p.local, part_colour(mr, p), mr.emissive || p.emissive, p.mesh, visible, cast, shade);
        out_.instances += shown;
        return shown > 0;
    }

    // Confetti: flat boxes in view, casting no shadow; whether any is in view.
    bool particles(const ParticleEmitter& pe) {
        bool drawn = false;
        for (const Particle& p : pe.particles()) {
            // The size serves as a generous radius: half the diagonal of the flat box below is
            // about 0.61 of it.
            if (!sphere_inside(frustum_, p.position, p.size)) continue;
            const Quat spin = Quat::axis_angle(p.spin_axis, p.spin_deg);
            const int shown = add(Mat4::trs(p.position, spin, {p.size, p.size * 0.12f, p.size * 0.7f}), p.color, false,
                                  PrimitiveMesh::Box, true, false, 0);
            out_.instances += shown;
            drawn = drawn || shown > 0;
        }
        return drawn;
    }

    void report_unknown_shape(const SceneObject& obj, const std::string& shape) {
        // One report per shape name, not per object, or a bad shape would fill the log each frame.
        // The name is remembered even when there is no log to write to.
        if (std::find(reported_.begin(), reported_.end(), shape) != reported_.end()) return;
        reported_.push_back(shape);
        if (log_) log_->write("renderer: unknown shape '" + shape + "' on '" + obj.path() + "'");
    }

    DrawList& out_;
    const Vec3 eye_;
    const float near_m_;
    const Vec3 fwd_;
    const float pixels_per_m_;  // pixels across per metre of size at one metre along the view
    const Planes frustum_, light_frustum_;
    // Must stay declared above `keep_in_view_`. Members are initialised in declaration order, so
    // the other way round the braces would wipe the point that runner_in_view had just stored
    // here.
    Vec3 runner_look_{};
    const Vec3* keep_in_view_;
    std::vector<PrimitivePart>& parts_;
    std::vector<std::string>& reported_;
    DebugLog* log_;
};

}  // namespace

void SceneGatherer::gather(const Scene& scene, int width, int height, const GatherSettings& settings,
                           DrawList& out) {
    // Emptied before the early return below, so a frame without a camera does not show the last
    // one's primitives.
    for (auto& l : out.colour) l.clear();
    for (auto& l : out.casters) l.clear();
    out.instances = out.objects = 0;
    const Camera* cam = drawing_camera(scene);
    out.view = frame_view(cam, settings, width, height);
    out.shadow = shadow_box(out.view, settings);
    if (!cam) return;  // nobody looks: only the sky
    Walk walk(out, *cam, height, parts_, reported_shapes_, scene.services().log);
    for (const auto& obj : scene.objects())
        if (obj->live()) walk.object(*obj);
    // Near to far, so that hidden fragments fail the depth test before they are shaded.
    for (auto& list : out.colour)
        std::sort(list.begin(), list.end(), [](const ColourDraw& x, const ColourDraw& y) { return x.depth < y.depth; });
}

}  // namespace platform
