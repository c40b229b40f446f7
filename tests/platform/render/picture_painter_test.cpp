/*
 * Paints named pictures into a pen that records instead of drawing, then checks the record.
 * paint_picture() turns a name, a rectangle and a tint into calls on the PicturePen interface, and
 * RecordingPen reduces each call to a few points and a colour. The tests read its extent, colours
 * and order-weighted sum. Those only accumulate, so each painting needs a new pen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/render/picture_painter.h"

using namespace platform;

namespace {

// Records the extent of everything painted and the colours used.
class RecordingPen : public PicturePen {
public:
    int shapes = 0;
    // The extent starts inside out, so the first point painted sets both ends of each axis.
    float min_x = 1e9f, min_y = 1e9f, max_x = -1e9f, max_y = -1e9f;
    std::vector<Rgba> colors;
    double trace = 0;  // every point painted, weighted by its order

    // The overrides keep only points that mark the shape's extent and drop the unnamed arguments,
    // so a difference in those alone is not recorded.
    void rect(PicturePoint a, PicturePoint b, Rgba c, float) override { add({a, b}, c); }
    void rect_outline(PicturePoint a, PicturePoint b, Rgba c, float, float) override { add({a, b}, c); }
    // Two opposite corners are enough for the extent: centre (50, 50) with radius 10 gives (40,
    // 40) and (60, 60).
    void circle(PicturePoint p, float r, Rgba c) override { add({{p.x - r, p.y - r}, {p.x + r, p.y + r}}, c); }
    void ring(PicturePoint p, float r, Rgba c, float) override { add({{p.x - r, p.y - r}, {p.x + r, p.y + r}}, c); }
    void triangle(PicturePoint a, PicturePoint b, PicturePoint c, Rgba k) override { add({a, b, c}, k); }
    void quad(PicturePoint a, PicturePoint b, PicturePoint c, PicturePoint d, Rgba k) override { add({a, b, c, d}, k); }
    void line(PicturePoint a, PicturePoint b, Rgba c, float) override { add({a, b}, c); }
    // Recorded as the whole circle whichever part is drawn, so the full circle has to fit the
    // rectangle too.
    void arc(PicturePoint p, float r, float, float, Rgba c, float) override {
        add({{p.x - r, p.y - r}, {p.x + r, p.y + r}}, c);
    }
    // The width of the text is not measured: only its anchor and a point half its height further
    // along y count.
    void text(PicturePoint p, float h, std::string_view, Rgba c) override { add({p, {p.x, p.y + h * 0.5f}}, c); }

private:
    void add(std::initializer_list<PicturePoint> pts, Rgba c) {
        ++shapes;
        colors.push_back(c);
        for (const auto& p : pts) {
            // The shape number, already raised to 1 for the first shape, makes order matter, and
            // the factor 3 tells x from y. Point (10, 20) in the second shape adds 2 * (10 + 60) =
            // 140.
            trace += shapes * (p.x + 3.0 * p.y);
            min_x = std::min(min_x, p.x);
            min_y = std::min(min_y, p.y);
            max_x = std::max(max_x, p.x);
            max_y = std::max(max_y, p.y);
        }
    }
};

TEST(PicturePainter, EveryNamedPicturePaintsInsideItsRectangle) {
    // Away from the origin and not square, so a picture that ignores the position or swaps width
    // and height falls outside. With the slack, x may run from 98 to 402 and y from 48 to 252.
    const Rect r{100, 50, 300, 200};
    std::vector<std::string> expected = {"lock", "quality_low", "quality_medium", "quality_high", "sound_on",
                                         "sound_off", "joystick", "jump", "pause", "skip", "star", "logo"};
    for (int i = 1; i <= 10; ++i) expected.push_back("card_" + std::to_string(i));
    for (int i = 0; i < 8; ++i) expected.push_back("flip_" + std::to_string(i));
    for (const auto& name : expected) {
        ASSERT_TRUE(is_known_picture(name)) << name;
        RecordingPen pen;
        ASSERT_TRUE(paint_picture(name, r, Rgba{}, pen)) << name;
        EXPECT_GE(pen.shapes, 2) << name;
        const float slack = 2;  // stroke widths
        EXPECT_GE(pen.min_x, r.x - slack) << name;
        EXPECT_GE(pen.min_y, r.y - slack) << name;
        EXPECT_LE(pen.max_x, r.x + r.w + slack) << name;
        EXPECT_LE(pen.max_y, r.y + r.h + slack) << name;
    }
}

TEST(PicturePainter, PicturesThatShowAStateLookDifferent) {
    const Rect r{0, 0, 100, 100};
    // What was painted, as one number: shapes, colours and extent.
    auto signature = [&](const std::string& name) {
        RecordingPen pen;
        paint_picture(name, r, Rgba{}, pen);
        double s = pen.shapes + pen.trace;
        // Position and channel both carry weights, so reordered colours or swapped channels change
        // the sum. Red 1 with alpha 1 adds 5 as the first colour and 10 as the second.
        for (std::size_t i = 0; i < pen.colors.size(); ++i)
            s += (i + 1) * (pen.colors[i].r + 2 * pen.colors[i].g + 3 * pen.colors[i].b + 4 * pen.colors[i].a);
        return s;
    };
    EXPECT_NE(signature("sound_on"), signature("sound_off"));
    EXPECT_NE(signature("quality_low"), signature("quality_medium"));
    EXPECT_NE(signature("quality_medium"), signature("quality_high"));
    EXPECT_NE(signature("lock"), signature("star"));
    // The eight frames of the flip-book are eight different poses.
    std::vector<double> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(signature("flip_" + std::to_string(i)));
    std::sort(frames.begin(), frames.end());
    // Sorting puts equal signatures side by side for unique() to drop, so eight remain only if no
    // two frames match.
    EXPECT_EQ(std::unique(frames.begin(), frames.end()) - frames.begin(), 8);
}

TEST(PicturePainter, TheTintMultipliesEveryColour) {
    RecordingPen pen;
    paint_picture("star", Rect{0, 0, 50, 50}, Rgba{0.5f, 0.5f, 0.5f, 0.25f}, pen);
    ASSERT_FALSE(pen.colors.empty());
    // Channels start at 1 or less, so once multiplied none can exceed the tint; the 1e-4 allows
    // for rounding.
    for (const Rgba& c : pen.colors) {
        EXPECT_LE(c.r, 0.5f + 1e-4);
        EXPECT_LE(c.a, 0.25f + 1e-4);
    }
}

TEST(PicturePainter, EmptyAndUnknownNamesPaintNothing) {
    // Includes the names just past each numbered range, and "Lock" to show that case matters.
    for (const char* name : {"", "card_0", "card_11", "flip_8", "Lock", "nope"}) {
        RecordingPen pen;
        EXPECT_FALSE(paint_picture(name, Rect{0, 0, 10, 10}, Rgba{}, pen)) << name;
        EXPECT_EQ(pen.shapes, 0) << name;
        EXPECT_FALSE(is_known_picture(name)) << name;
    }
}

}  // namespace
