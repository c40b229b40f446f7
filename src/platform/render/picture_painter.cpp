/*
 * Draws named pictures as simple shapes through a PicturePen, at any size and tint. paint_picture
 * checks the name and rectangle, wraps them in a Frame and passes that to one paint function,
 * which works in 0..1 units with v growing downwards. Shapes are sent back to front, so the order
 * of calls within a paint function decides what covers what. The list in known_pictures and the
 * chain of names in paint_picture have to agree.
 */
#include "platform/render/picture_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/character/animator.h"

namespace platform {

namespace {

// Maps picture units (0..1 on each side of the picture's box) to screen pixels
// and tints every colour on its way to the pen.
class Frame {
public:
    // A square frame uses the shorter side and centres itself: a 200 x 100 rectangle at the origin
    // gives a 100 pixel square starting at x = 50. Otherwise the picture stretches to the whole
    // rectangle. The pen is held by reference, so it must outlive the Frame.
    Frame(const Rect& r, bool square, Rgba tint, PicturePen& pen) : tint_(tint), pen_(pen) {
        if (square) {
            const float s = std::min(r.w, r.h);
            x0_ = r.x + (r.w - s) * 0.5f;
            y0_ = r.y + (r.h - s) * 0.5f;
            w_ = h_ = s;
        } else {
            x0_ = r.x;
            y0_ = r.y;
            w_ = r.w;
            h_ = r.h;
        }
    }
    PicturePoint p(float u, float v) const { return {x0_ + u * w_, y0_ + v * h_}; }
    // Lengths such as radii and line widths scale with the shorter side alone, which keeps circles
    // round in a stretched frame: 0.1 is 10 pixels in 200 x 100. Points go through p instead and
    // do stretch.
    float s(float len) const { return len * std::min(w_, h_); }
    float aspect() const { return h_ > 0 ? w_ / h_ : 1.0f; }
    // The tint multiplies, so white leaves a colour as it is and a tint alpha of 0.5 halves the
    // picture's own alpha. The drawing calls below apply it themselves; a colour that was already
    // passed through c would be tinted twice.
    Rgba c(float r, float g, float b, float a = 1) const {
        return {r * tint_.r, g * tint_.g, b * tint_.b, a * tint_.a};
    }
    Rgba c(const Rgba& k) const { return c(k.r, k.g, k.b, k.a); }

    void rect(float u0, float v0, float u1, float v1, Rgba k, float round = 0) {
        pen_.rect(p(u0, v0), p(u1, v1), c(k), s(round));
    }
    void outline(float u0, float v0, float u1, float v1, Rgba k, float round, float thick) {
        pen_.rect_outline(p(u0, v0), p(u1, v1), c(k), s(round), s(thick));
    }
    void circle(float u, float v, float r, Rgba k) { pen_.circle(p(u, v), s(r), c(k)); }
    void ring(float u, float v, float r, Rgba k, float thick) { pen_.ring(p(u, v), s(r), c(k), s(thick)); }
    void tri(float a, float b, float cc, float d, float e, float f, Rgba k) {
        pen_.triangle(p(a, b), p(cc, d), p(e, f), c(k));
    }
    void quad(PicturePoint a, PicturePoint b, PicturePoint cc, PicturePoint d, Rgba k) {
        pen_.quad(p(a.x, a.y), p(b.x, b.y), p(cc.x, cc.y), p(d.x, d.y), c(k));
    }
    void line(float a, float b, float cc, float d, Rgba k, float thick) {
        pen_.line(p(a, b), p(cc, d), c(k), s(thick));
    }
    void arc(float u, float v, float r, float a0, float a1, Rgba k, float thick) {
        pen_.arc(p(u, v), s(r), a0, a1, c(k), s(thick));
    }
    void text(float u, float v, float height, std::string_view t, Rgba k) { pen_.text(p(u, v), s(height), t, c(k)); }

private:
    float x0_ = 0, y0_ = 0, w_ = 0, h_ = 0;
    Rgba tint_;
    PicturePen& pen_;
};

const Rgba kWhite{1, 1, 1, 1};
const Rgba kDark{0.12f, 0.12f, 0.16f, 1};
const Rgba kShadow{0, 0, 0, 0.25f};

Rgba hsv(float h, float s, float v, float a = 1) {
    h = h - std::floor(h);
    const float i = std::floor(h * 6), f = h * 6 - i;
    const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    // The modulo matters when a tiny negative hue rounds up to exactly 1 after wrapping: the
    // sector is then 6 and has to count as 0.
    switch (static_cast<int>(i) % 6) {
        case 0: return {v, t, p, a};
        case 1: return {q, v, p, a};
        case 2: return {p, v, t, a};
        case 3: return {p, q, v, a};
        case 4: return {t, p, v, a};
        default: return {v, p, q, a};
    }
}

void paint_lock(Frame& f) {
    const Rgba body{0.98f, 0.76f, 0.18f, 1}, edge{0.72f, 0.50f, 0.06f, 1}, steel{0.80f, 0.82f, 0.86f, 1};
    // shackle: the upper half of a thick ring, with two legs down into the body
    f.arc(0.5f, 0.40f, 0.19f, kPi, 2 * kPi, steel, 0.08f);
    // The legs are centred at u 0.31 and 0.69, which are the ends of the arc (0.5 minus and plus
    // 0.19). They run to v 0.50 while the body starts at 0.47 and is drawn later, so it hides
    // their lower ends.
    f.rect(0.27f, 0.39f, 0.35f, 0.50f, steel);
    f.rect(0.65f, 0.39f, 0.73f, 0.50f, steel);
    f.rect(0.20f, 0.50f, 0.80f, 0.92f, kShadow, 0.08f);
    f.rect(0.18f, 0.47f, 0.82f, 0.89f, body, 0.08f);
    f.outline(0.18f, 0.47f, 0.82f, 0.89f, edge, 0.08f, 0.025f);
    f.circle(0.5f, 0.63f, 0.065f, kDark);
    f.tri(0.5f, 0.63f, 0.45f, 0.79f, 0.55f, 0.79f, kDark);
}

// level indexes kNames and has to be 0, 1 or 2. Bars up to and including that index take the
// level's colour, so LOW lights one bar and HIGH all three.
void paint_quality(Frame& f, int level) {
    static const char* kNames[3] = {"LOW", "MEDIUM", "HIGH"};
    const Rgba lit = level == 0 ? Rgba{0.95f, 0.55f, 0.2f, 1} : level == 1 ? Rgba{0.98f, 0.85f, 0.2f, 1} : Rgba{0.35f, 0.9f, 0.35f, 1};
    const Rgba off{0.35f, 0.37f, 0.42f, 1};
    f.rect(0.04f, 0.04f, 0.96f, 0.96f, Rgba{0.10f, 0.12f, 0.18f, 0.85f}, 0.12f);
    for (int i = 0; i < 3; ++i) {
        const float x0 = 0.2f + i * 0.22f;
        // The bars share the bottom edge 0.72 and their tops are at 0.62, 0.46 and 0.30, so the
        // heights grow from 0.10 to 0.26 and 0.42.
        const float top = 0.62f - i * 0.16f;
        f.rect(x0, top, x0 + 0.16f, 0.72f, i <= level ? lit : off, 0.03f);
    }
    f.text(0.5f, 0.85f, 0.14f, kNames[level], kWhite);
}

void paint_speaker(Frame& f, bool on) {
    const Rgba c = on ? Rgba{0.95f, 0.95f, 0.98f, 1} : Rgba{0.75f, 0.75f, 0.8f, 1};
    f.rect(0.14f, 0.38f, 0.32f, 0.62f, c, 0.02f);
    // The cone starts at u 0.30, inside the box that ends at 0.32, so no gap shows between the two
    // shapes.
    f.quad({0.30f, 0.38f}, {0.54f, 0.18f}, {0.54f, 0.82f}, {0.30f, 0.62f}, c);
    if (on) {
        f.arc(0.54f, 0.5f, 0.14f, -0.8f, 0.8f, c, 0.05f);
        f.arc(0.54f, 0.5f, 0.26f, -0.8f, 0.8f, c, 0.05f);
        f.arc(0.54f, 0.5f, 0.38f, -0.8f, 0.8f, c, 0.05f);
    } else {
        const Rgba red{0.95f, 0.25f, 0.22f, 1};
        f.line(0.62f, 0.36f, 0.88f, 0.64f, red, 0.07f);
        f.line(0.62f, 0.64f, 0.88f, 0.36f, red, 0.07f);
    }
}

// A running stick figure in a box of picture units, `phase` 0..1 through a stride.
void paint_runner(Frame& f, float cx, float cy, float h, float phase, Rgba body, Rgba limbs) {
    const LimbPose pose = limb_pose(Pose::Run, phase / 1.5f);
    const float th = h * 0.11f;
    // The hip is the root of the figure. The neck lies 0.32 h from it, turned by the lean: the
    // cosine is subtracted because v grows downwards, and a positive lean moves the neck to the
    // right.
    const float hip_x = cx, hip_y = cy + h * 0.05f;
    const float lean = pose.lean * kPi / 180.0f;
    const float neck_x = hip_x + std::sin(lean) * h * 0.32f, neck_y = hip_y - std::cos(lean) * h * 0.32f;
    // Two segments joined at a knee or elbow. Angle 0 hangs straight down and a positive one
    // swings to the right; the bend is added for elbows and subtracted for knees, so that they
    // fold opposite ways. With swing 30 and bend 40 the lower segment points at 70 for an arm and
    // -10 for a leg. The circles, as wide as the lines, round off the joint and the end.
    auto limb = [&](float x, float y, float swing_deg, float bend_deg, float l1, float l2, bool knee, Rgba col) {
        const float a = swing_deg * kPi / 180.0f;
        const float x1 = x + std::sin(a) * l1, y1 = y + std::cos(a) * l1;
        const float b = a + (knee ? -1.0f : 1.0f) * bend_deg * kPi / 180.0f;
        const float x2 = x1 + std::sin(b) * l2, y2 = y1 + std::cos(b) * l2;
        f.line(x, y, x1, y1, col, th);
        f.line(x1, y1, x2, y2, col, th);
        f.circle(x1, y1, th * 0.5f, col);
        f.circle(x2, y2, th * 0.5f, col);
    };
    // far limbs first, a little darker
    const Rgba far{limbs.r * 0.7f, limbs.g * 0.7f, limbs.b * 0.7f, limbs.a};
    // These two limbs come before the torso so that it covers their upper ends; the near pair
    // follows it and lies on top.
    limb(hip_x, hip_y, pose.right_leg_swing, pose.right_knee, h * 0.24f, h * 0.24f, true, far);
    limb(neck_x, neck_y + h * 0.03f, pose.left_arm_swing, pose.left_elbow, h * 0.16f, h * 0.15f, false, far);
    f.line(hip_x, hip_y, neck_x, neck_y, body, th * 1.5f);
    f.circle(hip_x, hip_y, th * 0.75f, body);
    limb(hip_x, hip_y, pose.left_leg_swing, pose.left_knee, h * 0.24f, h * 0.24f, true, limbs);
    limb(neck_x, neck_y + h * 0.03f, pose.right_arm_swing, pose.right_elbow, h * 0.16f, h * 0.15f, false, limbs);
    f.circle(neck_x + std::sin(lean) * h * 0.1f, neck_y - h * 0.11f, h * 0.095f, body);
}

void paint_flip(Frame& f, int frame) {
    // Frame 7 stops at phase 0.875 rather than 1, which leaves the last eighth of the stride for
    // the step back to frame 0.
    const float phase = static_cast<float>(frame) / 8.0f;
    f.rect(0.28f, 0.90f, 0.72f, 0.95f, Rgba{0, 0, 0, 0.18f}, 0.025f);
    paint_runner(f, 0.5f, 0.42f, 0.9f, phase, Rgba{0.98f, 0.55f, 0.15f, 1}, Rgba{0.98f, 0.80f, 0.30f, 1});
}

void paint_card(Frame& f, int n) {
    const Rgba base = hsv(0.07f + 0.1f * static_cast<float>(n - 1), 0.55f, 0.95f);
    const Rgba sky_top = hsv(0.58f, 0.45f, 0.98f), sky_low = hsv(0.55f, 0.25f, 1.0f);
    f.rect(0, 0, 1, 1, base, 0.08f);
    f.rect(0.05f, 0.05f, 0.95f, 0.40f, sky_top, 0.05f);
    // Starts at 0.30, above the end of the upper band at 0.40, to cover that band's rounded lower
    // corners.
    f.rect(0.05f, 0.30f, 0.95f, 0.62f, sky_low);
    // the track in perspective, and its finish line
    const Rgba grass = hsv(0.30f, 0.55f, 0.70f), track = hsv(0.08f + 0.1f * static_cast<float>(n - 1), 0.35f, 0.85f);
    f.rect(0.05f, 0.55f, 0.95f, 0.95f, grass, 0.05f);
    // The far edge is 0.16 wide and the near edge 0.76, both centred on u 0.5; this difference
    // makes the perspective.
    f.quad({0.42f, 0.55f}, {0.58f, 0.55f}, {0.88f, 0.95f}, {0.12f, 0.95f}, track);
    for (int i = 0; i < 6; ++i) {
        const float u = 0.42f + i * (0.16f / 6.0f);
        f.rect(u, 0.555f, u + 0.16f / 12.0f, 0.575f, i % 2 ? kWhite : kDark);
    }
    // the course's obstacles
    const Rgba red{0.92f, 0.25f, 0.22f, 1}, steel{0.55f, 0.58f, 0.65f, 1}, yellow{0.98f, 0.8f, 0.2f, 1};
    // The four obstacle kinds repeat: cards 1, 5 and 9 show balls, and card 10 gives 9 % 4 = 1,
    // the swinging ball.
    switch ((n - 1) % 4) {
        case 0:  // rolling balls
            f.circle(0.38f, 0.78f, 0.07f, red);
            f.circle(0.62f, 0.68f, 0.05f, red);
            break;
        case 1:  // a swinging ball on a rope
            f.line(0.5f, 0.36f, 0.62f, 0.66f, steel, 0.015f);
            f.rect(0.36f, 0.33f, 0.64f, 0.37f, steel);
            f.circle(0.62f, 0.7f, 0.07f, red);
            break;
        case 2:  // a fan
            for (int k = 0; k < 4; ++k) {
                const float a = k * kPi / 2 + 0.4f;
                // Card frames may not be square, so the v part is multiplied by width / height to
                // keep the blades equally long in pixels. At 200 x 100 a level blade is 0.13 x 200
                // = 26 pixels and an upright one 0.26 x 100 = 26.
                f.line(0.5f, 0.72f, 0.5f + std::cos(a) * 0.13f, 0.72f + std::sin(a) * 0.13f * f.aspect(), yellow, 0.035f);
            }
            f.circle(0.5f, 0.72f, 0.03f, steel);
            break;
        default:  // sliding blocks
            f.rect(0.28f, 0.70f, 0.42f, 0.82f, steel, 0.01f);
            f.rect(0.56f, 0.62f, 0.66f, 0.70f, steel, 0.01f);
            break;
    }
    if (n >= 5) f.circle(0.72f, 0.86f, 0.045f, Rgba{0.6f, 0.3f, 0.85f, 1});  // later courses: more on the track
    // the number badge
    f.circle(0.17f, 0.16f, 0.11f, kWhite);
    f.ring(0.17f, 0.16f, 0.11f, base, 0.02f);
    f.text(0.17f, 0.16f, 0.13f, std::to_string(n), kDark);
}

void paint_joystick(Frame& f, const PictureParams& p) {
    f.circle(0.5f, 0.5f, 0.48f, Rgba{1, 1, 1, 0.18f});
    f.ring(0.5f, 0.5f, 0.46f, Rgba{1, 1, 1, 0.7f}, 0.03f);
    // Each axis is clamped first, then the pair is shortened to length 1 if it is longer, so
    // diagonals reach no further than the axes. Input (1, 1) has length 1.41 and puts the knob at
    // 0.5 + 0.28 x 0.71 = 0.70 on both axes; shorter input keeps its length.
    const float kx = std::clamp(p.knob_x, -1.0f, 1.0f), ky = std::clamp(p.knob_y, -1.0f, 1.0f);
    float len = std::sqrt(kx * kx + ky * ky);
    const float s = len > 1 ? 1 / len : 1;
    // At full travel the knob's edge is 0.28 + 0.2 = 0.48 from the centre, which is the radius of
    // the pad, so the disc stays on it.
    const float cx = 0.5f + kx * s * 0.28f, cy = 0.5f + ky * s * 0.28f;
    f.circle(cx, cy + 0.02f, 0.2f, kShadow);
    f.circle(cx, cy, 0.2f, Rgba{1, 1, 1, 0.85f});
    f.ring(cx, cy, 0.2f, Rgba{0.6f, 0.65f, 0.75f, 0.9f}, 0.02f);
}

// The shared base of the round buttons. It has to be painted before the symbol, since its disc
// would cover anything drawn earlier.
void paint_round_button(Frame& f, Rgba fill) {
    f.circle(0.5f, 0.52f, 0.47f, kShadow);
    f.circle(0.5f, 0.5f, 0.47f, fill);
    f.ring(0.5f, 0.5f, 0.45f, Rgba{1, 1, 1, 0.85f}, 0.035f);
}

void paint_jump(Frame& f) {
    paint_round_button(f, Rgba{0.25f, 0.65f, 0.98f, 0.8f});
    f.tri(0.5f, 0.2f, 0.76f, 0.5f, 0.24f, 0.5f, kWhite);
    // The shaft begins 0.01 above the base of the arrow head, so the two white shapes overlap
    // without a seam.
    f.rect(0.41f, 0.49f, 0.59f, 0.76f, kWhite, 0.02f);
}

void paint_pause(Frame& f) {
    paint_round_button(f, Rgba{0.95f, 0.6f, 0.15f, 0.95f});
    f.rect(0.33f, 0.28f, 0.45f, 0.72f, kWhite, 0.02f);
    f.rect(0.55f, 0.28f, 0.67f, 0.72f, kWhite, 0.02f);
}

void paint_skip(Frame& f) {
    f.rect(0.04f, 0.2f, 0.96f, 0.8f, Rgba{0.1f, 0.12f, 0.18f, 0.75f}, 0.1f);
    f.tri(0.2f, 0.32f, 0.46f, 0.5f, 0.2f, 0.68f, kWhite);
    f.tri(0.46f, 0.32f, 0.72f, 0.5f, 0.46f, 0.68f, kWhite);
    f.rect(0.74f, 0.32f, 0.8f, 0.68f, kWhite, 0.01f);
}

// Ten points, 36 degrees apart from the top, alternate between r and 0.45 r. A star is not convex,
// so it is filled as ten triangles around its centre. Its points are placed in u and v, so in a
// frame that is not square, as the logo's may be, the star stretches too.
void paint_star(Frame& f, Rgba fill, float cx = 0.5f, float cy = 0.53f, float r = 0.47f) {
    PicturePoint pts[10];
    for (int i = 0; i < 10; ++i) {
        const float a = -kPi / 2 + i * kPi / 5;
        const float rr = i % 2 ? r * 0.45f : r;
        pts[i] = {cx + std::cos(a) * rr, cy + std::sin(a) * rr};
    }
    for (int i = 0; i < 10; ++i) {
        const PicturePoint& a = pts[i];
        // The modulo joins the last point to the first; without it the tenth triangle would read
        // past the array.
        const PicturePoint& b = pts[(i + 1) % 10];
        f.tri(cx, cy, a.x, a.y, b.x, b.y, fill);
    }
}

void paint_logo(Frame& f) {
    f.rect(0, 0, 1, 1, Rgba{0.98f, 0.45f, 0.12f, 1}, 0.12f);
    f.rect(0.03f, 0.03f, 0.97f, 0.97f, Rgba{1.0f, 0.62f, 0.18f, 1}, 0.1f);
    for (int i = 0; i < 3; ++i) {
        const float v = 0.35f + i * 0.15f;
        f.line(0.08f, v, 0.30f - i * 0.04f, v, Rgba{1, 1, 1, 0.8f}, 0.03f);
    }
    paint_star(f, Rgba{1.0f, 0.9f, 0.3f, 1}, 0.82f, 0.2f, 0.12f);
    paint_runner(f, 0.55f, 0.45f, 0.8f, 0.2f, kWhite, Rgba{0.95f, 0.95f, 1.0f, 1});
}

// Reads the number after the prefix and returns -1 for anything else. "card_7" gives 7 and
// "card_10" gives 10, while "card_", "card_07" and "card_x" are refused, so each picture has one
// spelling. A single 0 is allowed, as flip_0 needs it.
int numbered(std::string_view name, std::string_view prefix, int lo, int hi) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
    const std::string_view digits = name.substr(prefix.size());
    // At most two digits get through, so v stays below 100 and cannot overflow.
    if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return -1;
    int v = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return -1;
        v = v * 10 + (ch - '0');
    }
    return v >= lo && v <= hi ? v : -1;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// A name added here also needs a branch in paint_picture, or it counts as known but is not drawn.
const std::vector<std::string>& known_pictures() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v = {"lock",     "quality_low", "quality_medium", "quality_high", "sound_on",
                                      "sound_off", "joystick",   "jump",           "pause",        "skip",
                                      "logo",      "star"};
        for (int i = 1; i <= 10; ++i) v.push_back("card_" + std::to_string(i));
        for (int i = 0; i < 8; ++i) v.push_back("flip_" + std::to_string(i));
        return v;
    }();
    return names;
}

bool is_known_picture(std::string_view name) {
    const auto& k = known_pictures();
    return std::find(k.begin(), k.end(), name) != k.end();
}

// Returns false without touching the pen for an empty or unknown name or a rectangle without area,
// so the caller can draw something else in its place.
bool paint_picture(std::string_view name, const Rect& rect, Rgba tint, PicturePen& pen, const PictureParams& params) {
    if (name.empty() || rect.w <= 0 || rect.h <= 0) return false;
    const int card = numbered(name, "card_", 1, 10);
    // 0 is a valid flip number but not a card number, which is why the tests are flip >= 0 and
    // card > 0.
    const int flip = numbered(name, "flip_", 0, 7);
    // Cards and the logo fill the rectangle at its own proportions; every other picture keeps a
    // centred square.
    const bool fills = card > 0 || name == "logo";
    if (!fills && flip < 0 && !is_known_picture(name)) return false;
    Frame f(rect, !fills, tint, pen);
    if (card > 0) paint_card(f, card);
    else if (flip >= 0) paint_flip(f, flip);
    else if (name == "lock") paint_lock(f);
    else if (name == "quality_low") paint_quality(f, 0);
    else if (name == "quality_medium") paint_quality(f, 1);
    else if (name == "quality_high") paint_quality(f, 2);
    else if (name == "sound_on") paint_speaker(f, true);
    else if (name == "sound_off") paint_speaker(f, false);
    else if (name == "joystick") paint_joystick(f, params);
    else if (name == "jump") paint_jump(f);
    else if (name == "pause") paint_pause(f);
    else if (name == "skip") paint_skip(f);
    else if (name == "star") paint_star(f, Rgba{1.0f, 0.82f, 0.15f, 1});
    else if (name == "logo") paint_logo(f);
    else return false;
    return true;
}

}  // namespace platform
