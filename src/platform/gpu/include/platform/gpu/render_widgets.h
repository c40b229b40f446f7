// Draws the widget layer and the ad layer into a Dear ImGui draw list.
//
// Per widget, in canvas_layout's drawing order (a widget is drawn in its
// Widget colour times alpha):
//   Slider   a dark track with the filled share (value clamped to its range)
//   Text     the text at font_size x the canvas scale, wrapped to the
//            rectangle's width, aligned left / centre / right, centred vertically
//   Image    its picture (picture_painter.h) tinted by the colour, or a plain
//            rectangle for an empty or unknown name; a "joystick" shows the
//            knob where the stick is held
//   Button   its image is the Image on the same object, else a rounded
//            rectangle in the widget colour
// A button that is not interactable is drawn greyed (grey, darker, 55 %
// alpha), and so is everything on it: its label and pictures.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

struct ImDrawList;
struct ImFont;

namespace platform {

struct WidgetBox;
class TouchControls;
class AdLayer;

// A text wrapped to a width: its lines and each line's width.
struct LaidOutText {
    std::vector<std::string> lines;
    std::vector<float> widths;
};

// Fonts rasterised at two sizes; text is drawn from the smallest one that is
// at least as big as asked, scaled. Texts are measured and wrapped once and
// kept (by text, size and width) while the fonts last: a screen's texts
// change a few times a second, its frames sixty times. Cleared when the
// fonts are made again, and when it holds more than kKeptTexts.
struct WidgetFonts {
    ImFont* small = nullptr;
    float small_px = 0;
    ImFont* large = nullptr;
    float large_px = 0;
    ImFont* pick(float px) const { return (px <= small_px * 1.05f || !large) ? small : large; }

    static constexpr std::size_t kKeptTexts = 256;
    mutable std::unordered_map<std::string, LaidOutText> laid_out;
};

struct WidgetDrawStats {
    int widgets = 0;
};

void draw_widgets(ImDrawList* list, const std::vector<WidgetBox>& boxes, const TouchControls& touch,
                  const WidgetFonts& fonts, WidgetDrawStats& stats);
void draw_ad_layer(ImDrawList* list, const AdLayer& ads, const WidgetFonts& fonts);

}  // namespace platform
