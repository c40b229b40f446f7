// Pictures drawn from simple shapes, by name, so the game needs no image files.
//
// Names:
//   "lock"                                    a padlock (over locked cards)
//   "quality_low", "quality_medium", "quality_high"   one, two or three lit bars
//   "sound_on", "sound_off"                   a speaker with waves / crossed out
//   "card_1" .. "card_10"                     a course card: a little course scene
//                                             with its number, a colour per course
//   "flip_0" .. "flip_7"                      a running figure, eight steps of one stride
//   "joystick"                                the on-screen stick: ring and knob
//   "jump"                                    the jump button: an up arrow
//   "pause", "skip", "star"                   the usual symbols
//   "logo"                                    a running figure in a badge (no text:
//                                             the title is a Text widget on top)
// Square pictures keep their aspect and sit centred in the rectangle; cards
// and the logo fill it. An empty or unknown name paints nothing and returns
// false: the caller draws a plain rectangle in the widget colour instead.
//
// The painter knows no graphics library: it calls a PicturePen, which the
// window implements with Dear ImGui draw lists and tests with a recorder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/widgets.h"

namespace platform {

struct Rgba {
    float r = 1, g = 1, b = 1, a = 1;
};

struct PicturePoint {
    float x = 0, y = 0;  // screen pixels, y down
};

// Filled shapes unless named otherwise. Colours are already tinted.
class PicturePen {
public:
    virtual ~PicturePen() = default;
    virtual void rect(PicturePoint min, PicturePoint max, Rgba color, float rounding) = 0;
    virtual void rect_outline(PicturePoint min, PicturePoint max, Rgba color, float rounding, float thickness) = 0;
    virtual void circle(PicturePoint centre, float radius, Rgba color) = 0;
    virtual void ring(PicturePoint centre, float radius, Rgba color, float thickness) = 0;
    virtual void triangle(PicturePoint a, PicturePoint b, PicturePoint c, Rgba color) = 0;
    // Convex quad, corners in order.
    virtual void quad(PicturePoint a, PicturePoint b, PicturePoint c, PicturePoint d, Rgba color) = 0;
    virtual void line(PicturePoint a, PicturePoint b, Rgba color, float thickness) = 0;
    // Stroked arc; angles in radians, 0 along +x, growing towards +y (clockwise on screen).
    virtual void arc(PicturePoint centre, float radius, float from_rad, float to_rad, Rgba color, float thickness) = 0;
    // Text centred on `centre`, `height` pixels tall.
    virtual void text(PicturePoint centre, float height, std::string_view text, Rgba color) = 0;
};

// State some pictures show.
struct PictureParams {
    float knob_x = 0, knob_y = 0;  // joystick knob deflection, -1..1 each, y down
};

// Whether `name` is one of the pictures above.
bool is_known_picture(std::string_view name);
const std::vector<std::string>& known_pictures();

// Paints picture `name` into `rect`, every colour multiplied by `tint`.
// Returns false (painting nothing) for an empty or unknown name.
bool paint_picture(std::string_view name, const Rect& rect, Rgba tint, PicturePen& pen,
                   const PictureParams& params = {});

}  // namespace platform
