// Draws its object as a lit, coloured primitive.
//
// The shape sits centred on the object's origin, in the object's axes, and is
// scaled by `size` (metres, before the object's own scale):
//   "box"       a box of size.x by size.y by size.z
//   "sphere"    an ellipsoid with diameters size.x, size.y, size.z
//   "capsule"   a capsule along Y: diameter size.x, total height size.y
//               (never shorter than its diameter); size.z is ignored
//   "cylinder"  a cylinder along Y: diameter size.x (and size.z), height size.y
//   "plane"     a flat quad of size.x by size.z facing +Y; size.y is ignored
//   "ramp"      a wedge over a size.x by size.z footprint, rising along +Z
//               from the bottom at -Z to a height of size.y at +Z
//   "humanoid"  a character of overall height size.y, shoulder width size.x
//               and depth size.z, made of head, torso, arms and legs; posed
//               from the Animator on the same object when it has one.
//               Unlike the other shapes it stands on the origin (feet at
//               y = 0), as characters do: the player's character, ragdolls
//               and navigation agents have their origin at the feet
// An unknown shape draws nothing (the renderer reports it once in the log).
// Emissive primitives ignore light, shadow and fog darkening.
//
// `pattern` marks the surface, so that things are told apart by more than
// their colour (hazards of each kind wear their own): "" plain, "stripes"
// diagonal bands, "checks" a chequer, "dots" spots, "rings" bands around Y.
// The marks are a darker shade of the colour, about 0.4 m across, fixed to the
// object (they move and turn with it). Another name is a scene-file error.
#pragma once

#include <string>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

class MeshRenderer : public Component {
public:
    std::string shape = "box";
    Vec3 size{1, 1, 1};
    Vec3 color{0.8f, 0.8f, 0.8f};  // linear RGB, 0..1
    bool emissive = false;
    bool cast_shadows = true;
    std::string pattern;

    // The pattern's number for the renderer: 0 plain, 1 stripes, 2 checks,
    // 3 dots, 4 rings; -1 for a name that is none of them.
    static int pattern_number(const std::string& name);
    static void validate(const MeshRenderer& m, Validation& v) {
        if (pattern_number(m.pattern) < 0)
            v.error("field 'pattern': '" + m.pattern + "' is not a pattern (stripes, checks, dots, rings or empty)");
    }
    // Below 1: drawn see-through (a screen-door pattern lets what stands
    // behind show through about half of it); 1: solid.
    float opacity = 1.0f;

    static void describe(Describer<MeshRenderer>& d) {
        d.field("shape", &MeshRenderer::shape);
        d.field("size", &MeshRenderer::size);
        d.field("color", &MeshRenderer::color);
        d.field("emissive", &MeshRenderer::emissive);
        d.field("cast_shadows", &MeshRenderer::cast_shadows);
        d.field("pattern", &MeshRenderer::pattern);
        d.field("opacity", &MeshRenderer::opacity);
    }
};

}  // namespace platform
