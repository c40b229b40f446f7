/*
 * Turns laid-out widget boxes and ad boxes into shapes and text appended to an ImGui draw list.
 * For each widget box the tint is settled first, then slider, picture or button shape goes down,
 * then text, so a label lands over its own background. Pictures are painted through ImGuiPen,
 * which adapts the picture painter's drawing calls to ImGui. Wrapped text goes through draw_text,
 * whose line breaks are cached inside WidgetFonts, so drawing changes that object even through a
 * const reference. Boxes are drawn in the order given, later ones covering earlier ones.
 */
#include "platform/gpu/render_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/ui/canvas_layout.h"
#include "platform/render/picture_painter.h"
#include "platform/ui/ad_layer.h"
#include "platform/core/scene_object.h"
#include "platform/ui/touch_controls.h"

namespace platform {

namespace {

// Channels outside 0..1 are clamped before packing, so a red of 1.3 comes out as 255.
ImU32 col(const Rgba& c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                                 std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f)));
}
ImVec2 v(PicturePoint p) { return {p.x, p.y}; }

// Keeps a plain pointer to the list and a reference to the fonts, so both must outlive the pen.
// Every call appends to the list at once, which makes the order of calls the stacking order.
class ImGuiPen final : public PicturePen {
public:
    ImGuiPen(ImDrawList* l, const WidgetFonts& f) : l_(l), fonts_(f) {}
    void rect(PicturePoint a, PicturePoint b, Rgba c, float r) override { l_->AddRectFilled(v(a), v(b), col(c), r); }
    void rect_outline(PicturePoint a, PicturePoint b, Rgba c, float r, float t) override {
        l_->AddRect(v(a), v(b), col(c), r, 0, t);
    }
    // In the round shapes `c` is the centre and `k` the colour, while the rectangles use `c` for
    // the colour. A radius of zero or less draws nothing.
    void circle(PicturePoint c, float r, Rgba k) override {
        if (r > 0) l_->AddCircleFilled(v(c), r, col(k));
    }
    // The segment count of 0 lets ImGui choose one from the radius.
    void ring(PicturePoint c, float r, Rgba k, float t) override {
        if (r > 0) l_->AddCircle(v(c), r, col(k), 0, t);
    }
    // Pictures build shapes from triangles and quads that share edges. The
    // smoothed edge of each would let the background show through along
    // those seams, so an opaque piece is laid down hard-edged first and
    // smoothed over it: inner seams are covered, outer edges stay smooth.
    void triangle(PicturePoint a, PicturePoint b, PicturePoint c, Rgba k) override {
        under_fill(k, [&] { l_->AddTriangleFilled(v(a), v(b), v(c), col(k)); });
        l_->AddTriangleFilled(v(a), v(b), v(c), col(k));
    }
    void quad(PicturePoint a, PicturePoint b, PicturePoint c, PicturePoint d, Rgba k) override {
        under_fill(k, [&] { l_->AddQuadFilled(v(a), v(b), v(c), v(d), col(k)); });
        l_->AddQuadFilled(v(a), v(b), v(c), v(d), col(k));
    }
    void line(PicturePoint a, PicturePoint b, Rgba k, float t) override { l_->AddLine(v(a), v(b), col(k), t); }
    void arc(PicturePoint c, float r, float a0, float a1, Rgba k, float t) override {
        // PathArcTo only collects points in the list's current path; PathStroke draws them and
        // empties the path, so the two must stay together. Flags of 0 leave the arc open. Angles
        // are radians, growing clockwise on screen because y points down.
        l_->PathArcTo(v(c), r, a0, a1);
        l_->PathStroke(col(k), 0, t);
    }
    // `c` is the middle of the text, not its top left corner. The text is measured on each call
    // and stays out of the layout cache; the huge maximum width and the wrap width of 0 keep it
    // from being broken into lines.
    void text(PicturePoint c, float h, std::string_view s, Rgba k) override {
        ImFont* f = fonts_.pick(h);
        if (!f || s.empty()) return;
        const ImVec2 size = f->CalcTextSizeA(h, 1e9f, 0, s.data(), s.data() + s.size());
        l_->AddText(f, h, ImVec2(c.x - size.x * 0.5f, c.y - size.y * 0.5f), col(k), s.data(), s.data() + s.size());
    }

private:
    // Runs `fill` once with smoothing off, for the caller to draw the smoothed shape over it.
    template <class Fill>
    void under_fill(const Rgba& k, Fill&& fill) {
        // Translucent pieces get no under-layer, since two layers would come out denser than
        // asked: alpha 0.5 laid twice covers 75 %.
        if (k.a < 0.999f) return;
        // The whole flag set is saved and put back, so smoothing that was already off stays off
        // afterwards.
        const ImDrawListFlags flags = l_->Flags;
        l_->Flags &= ~ImDrawListFlags_AntiAliasedFill;
        fill();
        l_->Flags = flags;
    }

    ImDrawList* l_;
    const WidgetFonts& fonts_;
};

// Splits text into lines no wider than `width` (words kept whole when they fit).
std::vector<std::string> wrap(ImFont* f, float px, const std::string& text, float width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // `<=` rather than `<` gives the text after a final newline its own turn: "a\n" makes the
    // lines "a" and "", and an empty text makes one empty line. The last turn ends because `start`
    // becomes size + 1.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string para = text.substr(start, end - start);
        std::string line;
        std::size_t i = 0;
        // Splitting at single spaces turns a run of spaces into empty words, which keeps extra
        // spaces inside a line. Leading ones vanish, because an empty line takes the next word
        // without a space.
        while (i <= para.size()) {
            std::size_t sp = para.find(' ', i);
            if (sp == std::string::npos) sp = para.size();
            const std::string word = para.substr(i, sp - i);
            const std::string trial = line.empty() ? word : line + " " + word;
            const float w = f->CalcTextSizeA(px, 1e9f, 0, trial.c_str()).x;
            // With width 100, "aa bb" measuring 95 is kept; if adding "cc" makes 130, "aa bb" is
            // pushed and "cc" starts the next line. The check for an empty line lets a word wider
            // than `width` stand alone and overflow instead of pushing a blank line before it.
            if (w > width && !line.empty()) {
                lines.push_back(line);
                line = word;
            } else {
                line = trial;
            }
            i = sp + 1;
        }
        // Pushed even when empty, so blank lines in the text keep their height.
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// `s` wrapped to `width` at `px` in `f`, measured: from what was kept, else
// laid out now and kept.
const LaidOutText& laid_out(const WidgetFonts& fonts, ImFont* f, float px, const std::string& s, float width) {
    // The key is the text followed by the raw bytes of size, width and font pointer. That tail has
    // a fixed length, so different combinations cannot run together into the same key. Sizes match
    // only bit for bit: 20 and 20.01 are separate entries.
    std::string key = s;
    const float size[2] = {px, width};
    key.append(reinterpret_cast<const char*>(size), sizeof size);
    key.append(reinterpret_cast<const char*>(&f), sizeof f);
    auto found = fonts.laid_out.find(key);
    if (found != fonts.laid_out.end()) return found->second;
    // Emptying the map ends every reference handed out earlier, so a caller must finish with one
    // result before asking for the next. Plain insertion leaves earlier references valid.
    if (fonts.laid_out.size() >= WidgetFonts::kKeptTexts) fonts.laid_out.clear();
    LaidOutText t;
    t.lines = wrap(f, px, s, width);
    for (const auto& line : t.lines) t.widths.push_back(f->CalcTextSizeA(px, 1e9f, 0, line.c_str()).x);
    return fonts.laid_out.emplace(std::move(key), std::move(t)).first->second;
}

// `align` is 0 for left, 2 for right, and anything else for centre. Nothing is clipped: a block
// taller than the rectangle sticks out equally above and below, and an overlong word sticks out
// sideways.
void draw_text(ImDrawList* l, const WidgetFonts& fonts, const Rect& r, const std::string& s, float px, int align,
               ImU32 c) {
    ImFont* f = fonts.pick(px);
    if (!f || s.empty() || px <= 0.5f) return;
    // The floor of 1 keeps the wrap width positive for a rectangle without width.
    const LaidOutText& text = laid_out(fonts, f, px, s, std::max(1.0f, r.w));
    const float line_h = px * 1.1f;
    // For a rectangle at y 0, 100 high, with two lines at 20 px: line_h is 22, so y starts at (100
    // - 44) / 2 = 28, and the lines are drawn at 29 and 51.
    float y = r.y + (r.h - line_h * static_cast<float>(text.lines.size())) * 0.5f;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const std::string& line = text.lines[i];
        const float w = text.widths[i];
        const float x = align == 0 ? r.x : align == 2 ? r.x + r.w - w : r.x + (r.w - w) * 0.5f;
        l->AddText(f, px, ImVec2(x, y + (line_h - px) * 0.5f), c, line.data(), line.data() + line.size());
        y += line_h;
    }
}

// A button that is not interactable, or anything drawn on one (its label,
// a card's padlock), is greyed: colour gone, darker, half seen through.
bool disabled(const SceneObject& o) {
    // The walk starts at the object itself and one non-interactable button on the way is enough,
    // even when a nearer button is interactable.
    for (const SceneObject* p = &o; p; p = p->parent()) {
        if (const Button* b = p->get<Button>(); b && !b->interactable) return true;
        // The canvas object's own button has been checked by now; what lies above the canvas has
        // no say.
        if (p->get<Canvas>()) break;
    }
    return false;
}

// The weights add up to 1, so white becomes 0.6 + 0.12 = 0.72 and black 0.12: disabled widgets
// keep some contrast but reach neither end.
Rgba disabled_look(const Rgba& c) {
    const float grey = (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * 0.6f + 0.12f;
    return {grey, grey, grey, c.a * 0.55f};
}

}  // namespace

void draw_widgets(ImDrawList* l, const std::vector<WidgetBox>& boxes, const TouchControls& touch,
                  const WidgetFonts& fonts, WidgetDrawStats& stats) {
    ImGuiPen pen(l, fonts);
    for (const WidgetBox& b : boxes) {
        const SceneObject& o = *b.object;
        const Widget& w = *b.widget;
        const Rect& r = b.rect;
        if (r.w <= 0 || r.h <= 0) continue;
        // The count is added to what `stats` already holds, and is taken before the alpha test, so
        // a transparent widget with an area counts too.
        ++stats.widgets;
        Rgba tint{w.color.x, w.color.y, w.color.z, w.alpha};
        const Button* button = o.get<Button>();
        if (disabled(o)) tint = disabled_look(tint);
        if (tint.a <= 0.001f) continue;
        if (const Slider* s = o.get<Slider>()) {
            const float span = s->max_value - s->min_value;
            // An empty range would divide by zero, so it shows as an empty track. A range of 0 to
            // 10 with value 4 gives 0.4.
            const float t = span != 0 ? std::clamp((s->value - s->min_value) / span, 0.0f, 1.0f) : 0.0f;
            const float round = r.h * 0.5f;
            l->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), col({0.08f, 0.09f, 0.12f, 0.55f * tint.a}), round);
            if (t > 0) {
                const float inset = std::min(r.h * 0.15f, 4.0f * b.scale + 1.0f);
                // The fill is never shorter than its own height, so its round ends keep their
                // shape. For a 200 x 20 slider at scale 1 the inset is 3: half full is 97 wide,
                // while 2 % would be 3.9 and is raised to 14.
                const float fw = std::max(r.h - 2 * inset, (r.w - 2 * inset) * t);
                l->AddRectFilled(ImVec2(r.x + inset, r.y + inset), ImVec2(r.x + inset + fw, r.y + r.h - inset), col(tint),
                                 round - inset);
            }
        }
        if (const Image* img = o.get<Image>()) {
            PictureParams params;
            // The knob position is looked up by object, so several sticks can each show their own.
            if (img->picture == "joystick") touch.knob(&o, params.knob_x, params.knob_y);
            if (!paint_picture(img->picture, r, tint, pen, params))
                l->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), col(tint));
        } else if (button) {
            l->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), col(tint), std::min(r.w, r.h) * 0.2f);
        }
        // Outside the image and button branches, so text is drawn over whichever of them came
        // first, in the same tint.
        if (const Text* t = o.get<Text>()) draw_text(l, fonts, r, t->text, t->font_size * b.scale, t->align, col(tint));
    }
}

namespace {

Rgba creative_colour(int creative) {
    static const Rgba k[] = {{0.20f, 0.55f, 0.95f, 1}, {0.95f, 0.45f, 0.20f, 1}, {0.30f, 0.75f, 0.40f, 1},
                             {0.70f, 0.35f, 0.85f, 1}, {0.95f, 0.75f, 0.15f, 1}, {0.20f, 0.70f, 0.75f, 1}};
    // Wraps round the table and accepts negative numbers: 7 and -7 both give entry 1.
    // creative_line uses the same rule, so a creative keeps its pairing of colour and line; both
    // tables need six entries to match the 6 here.
    return k[static_cast<std::size_t>(std::abs(creative)) % 6];
}

const char* creative_line(int creative) {
    static const char* k[] = {"Try our new puzzle game!", "Race your friends online!", "Build your dream farm!",
                              "Solve the mystery tonight!", "Collect every card!", "Explore the deep sea!"};
    return k[static_cast<std::size_t>(std::abs(creative)) % 6];
}

// All sizes come from the width, and only the centre uses the height. A 40 wide box gets a disc of
// radius 18, a ring 2 thick and a cross reaching 7.2 each way with strokes of 3.2.
void close_button(ImDrawList* l, const Rect& r) {
    const ImVec2 c(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
    l->AddCircleFilled(c, r.w * 0.45f, col({0, 0, 0, 0.65f}));
    l->AddCircle(c, r.w * 0.45f, col({1, 1, 1, 0.9f}), 0, std::max(1.0f, r.w * 0.05f));
    const float d = r.w * 0.18f, t = std::max(1.5f, r.w * 0.08f);
    l->AddLine(ImVec2(c.x - d, c.y - d), ImVec2(c.x + d, c.y + d), col({1, 1, 1, 1}), t);
    l->AddLine(ImVec2(c.x - d, c.y + d), ImVec2(c.x + d, c.y - d), col({1, 1, 1, 1}), t);
}

// `x`, `y` is the top left corner. The label is centred at about half of the 1.6 by 1.05 px plate,
// so both factors change together.
void badge(ImDrawList* l, const WidgetFonts& fonts, float x, float y, float px) {
    ImGuiPen pen(l, fonts);
    l->AddRectFilled(ImVec2(x, y), ImVec2(x + px * 1.6f, y + px * 1.05f), col({0.98f, 0.8f, 0.1f, 1}), px * 0.2f);
    pen.text({x + px * 0.8f, y + px * 0.53f}, px * 0.8f, "Ad", {0.1f, 0.1f, 0.1f, 1});
}

}  // namespace

void draw_ad_layer(ImDrawList* l, const AdLayer& ads, const WidgetFonts& fonts) {
    ImGuiPen pen(l, fonts);
    const Rgba white{1, 1, 1, 1};
    for (const AdBox& b : ads.boxes()) {
        const Rect& r = b.rect;
        const float small = std::max(10.0f, std::min(r.w, r.h) * 0.16f);
        switch (b.part) {
            case AdPart::Banner: {
                const Rgba c = creative_colour(b.creative);
                l->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), col(c));
                l->AddRect(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), col({1, 1, 1, 0.6f}), 0, 0, 2);
                const float px = std::clamp(r.h * 0.3f, 10.0f, r.w * 0.06f);
                draw_text(l, fonts, {r.x + r.w * 0.08f, r.y, r.w * 0.84f, r.h}, creative_line(b.creative), px, 1, col(white));
                badge(l, fonts, r.x + 3, r.y + 3, std::max(9.0f, std::min(px * 0.6f, 16.0f)));
                break;
            }
            case AdPart::BannerClose:
            case AdPart::FullScreenClose: close_button(l, r); break;
            case AdPart::FullScreen: {
                l->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), col({0.03f, 0.04f, 0.07f, 0.94f}));
                const Rgba c = creative_colour(b.creative);
                const float cw = r.w * 0.72f, ch = r.h * 0.72f;
                // The card is centred: on a 1000 x 500 box it is 720 x 360 at (140, 70).
                const Rect card{r.x + (r.w - cw) * 0.5f, r.y + (r.h - ch) * 0.5f, cw, ch};
                l->AddRectFilled(ImVec2(card.x, card.y), ImVec2(card.x + cw, card.y + ch), col(c), ch * 0.05f);
                // Bound by both card height and width, so the text suits tall and wide screens
                // alike.
                const float px = std::min(ch * 0.09f, cw * 0.06f);
                paint_picture("star", {card.x + cw * 0.35f, card.y + ch * 0.1f, cw * 0.3f, ch * 0.4f}, white, pen);
                draw_text(l, fonts, {card.x, card.y + ch * 0.52f, cw, ch * 0.18f}, creative_line(b.creative), px, 1,
                          col(white));
                std::string note = b.kind == FullScreenKind::Rewarded
                                       ? (b.watched ? "Reward earned - close to collect"
                                                    : "Watch to the end to earn your reward")
                                       : "House ad";
                if (!b.personalised) note += "  (not personalised)";
                draw_text(l, fonts, {card.x, card.y + ch * 0.74f, cw, ch * 0.1f}, note, px * 0.55f, 1,
                          col({1, 1, 1, 0.85f}));
                if (b.kind == FullScreenKind::Rewarded) {
                    const float watch_s = LocalAdSdkSettings{}.rewarded_watch_s;
                    // A watched ad shows a full bar whatever its time says. The floor of 0.1 keeps
                    // a watch time of zero from dividing by zero.
                    const float t = b.watched ? 1.0f : std::clamp(b.shown_s / std::max(0.1f, watch_s), 0.0f, 1.0f);
                    const Rect bar{card.x + cw * 0.1f, card.y + ch * 0.88f, cw * 0.8f, ch * 0.035f};
                    l->AddRectFilled(ImVec2(bar.x, bar.y), ImVec2(bar.x + bar.w, bar.y + bar.h), col({0, 0, 0, 0.35f}), bar.h * 0.5f);
                    l->AddRectFilled(ImVec2(bar.x, bar.y), ImVec2(bar.x + bar.w * t, bar.y + bar.h), col(white), bar.h * 0.5f);
                }
                badge(l, fonts, card.x + ch * 0.03f, card.y + ch * 0.03f, std::max(12.0f, px * 0.6f));
                break;
            }
            case AdPart::ConsentPanel: {
                // Dims the whole display rather than just the panel's rectangle, so the ImGui
                // context must be current with its display size set. It also covers whatever was
                // drawn before, so the boxes of the two consent buttons have to come after the
                // panel's.
                l->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize, col({0, 0, 0, 0.55f}));
                l->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), col({0.97f, 0.97f, 0.99f, 1}), r.h * 0.06f);
                const float px = std::min(r.h * 0.075f, r.w * 0.05f);
                draw_text(l, fonts, {r.x + r.w * 0.06f, r.y + r.h * 0.06f, r.w * 0.88f, r.h * 0.16f}, "Your privacy", px * 1.3f,
                          1, col({0.1f, 0.1f, 0.15f, 1}));
                draw_text(l, fonts, {r.x + r.w * 0.06f, r.y + r.h * 0.24f, r.w * 0.88f, r.h * 0.42f},
                          "We show ads to keep this game free. May our advertising partners use data from this device "
                          "to show you ads that suit you? You can change your choice in the menu.",
                          px * 0.8f, 1, col({0.2f, 0.2f, 0.25f, 1}));
                (void)small;
                break;
            }
            case AdPart::ConsentAccept:
            case AdPart::ConsentDecline: {
                const bool accept = b.part == AdPart::ConsentAccept;
                // Accept is white on blue and Decline dark on light grey; the label colour below
                // is chosen by the same flag to stay readable.
                const Rgba c = accept ? Rgba{0.2f, 0.6f, 0.95f, 1} : Rgba{0.82f, 0.84f, 0.88f, 1};
                l->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), col(c), r.h * 0.25f);
                draw_text(l, fonts, r, accept ? "Accept" : "Decline", r.h * 0.42f, 1,
                          col(accept ? white : Rgba{0.15f, 0.15f, 0.2f, 1}));
                break;
            }
        }
    }
}

}  // namespace platform
