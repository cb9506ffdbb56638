/*
 * Draws widget faces, input markers, lamps and gauges into a captured ImGui draw list and judges
 * them by the vertices that come out. Each check passes through the same steps: BeginCapture hands
 * out a list, one hmi draw call fills it, and EndCapture gives back the vertices to be counted by
 * colour, bounded, or compared with a second capture. Colours therefore act as labels for the
 * parts of a drawing, so a test gives the parts it must tell apart different colours. The gauge
 * tests add a fixture of their own that varies the size of the rectangle, and the first test
 * stands apart, comparing number text with snprintf.
 */
#include "display/widget_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "display/widget_colors.h"
#include "model/records/enumerations.h"
#include "support/draw_capture.h"

namespace {

// A value's text has the digits "%.*f" prints, ties and all; a huge one is cut only when asked.
TEST(FixedTextTest, GivesTheDigitsOfPrintf) {
    // 0.5, 1.5, 2.5, 0.125 and 0.375 are exact in binary, so they are true ties when a digit is
    // cut: with 0 digits, 0.5 prints as 0 and 1.5 as 2 under round-half-even. 99.995 is not exact,
    // so its stored value decides the direction. Negative zero has to keep its sign.
    const double values[] = {0.0,     -0.0,    0.5,    1.5,          2.5,
                             -2.5,    0.125,   0.375,  1e-300,       1234.5,
                             3.14159, -7.0051, 99.995, 1e15,         123456789.987654321,
                             3e85,    1e300,   -1e200, std::nan(""), -std::numeric_limits<double>::infinity()};
    for (const double value : values)
        for (int digits = 0; digits <= 9; ++digits) {
            // The longest text comes from 1e300 with 9 digits: 301 digits, a point and 9 decimals
            // make 311 characters, so nothing is truncated by the buffer itself.
            char printed[512];
            std::snprintf(printed, sizeof printed, "%.*f", digits, value);
            EXPECT_EQ(hmi::FixedText(value, digits), printed) << value << " with " << digits;
            // substr(0, 95) leaves shorter text whole, so the limit may change only the huge
            // values: 1e300 comes down to its first 95 characters, while 1234.5 stays as it was.
            EXPECT_EQ(hmi::FixedText(value, digits, 95), std::string(printed).substr(0, 95)) << value << " cut";
        }
}

// The fill and the text differ, and CountColor looks for one colour, so the count tells which part
// of the face was drawn.
constexpr std::uint32_t kFaceFill = 0xff804020u;
constexpr std::uint32_t kText = 0xff10f0f0u;
// The face is 200 wide and 60 high; the expected numbers in the tests below follow from these two
// corners.
const ImVec2 kFaceMin(100.0f, 100.0f);
const ImVec2 kFaceMax(300.0f, 160.0f);

class WidgetFacesTest : public DrawCaptureTest {
protected:
    // The list from BeginCapture is valid for drawing until EndCapture, so each call is a complete
    // capture and two results can be held side by side. Text is empty by default, which keeps
    // glyph vertices out of the result.
    std::vector<ImDrawVert> Face(const HmiWidget& widget, const char* text = "") {
        ImDrawList& list = BeginCapture();
        hmi::DrawWidgetFace(list, widget, kFaceMin, kFaceMax, text, kFaceFill, kText, 1.0f);
        return EndCapture();
    }

    // Compares position and colour exactly and in drawing order, without a tolerance: two runs of
    // the same drawing code on the same input must give identical floats. Texture coordinates are
    // not compared.
    static bool SameGeometry(const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].pos.x != b[i].pos.x || a[i].pos.y != b[i].pos.y || a[i].col != b[i].col) return false;
        }
        return true;
    }
};

// Below the range style -3 must equal style 0, and above it style 40 must equal style 27, so a
// stored number that names no style still gives a face. The text is the same in each pair, leaving
// the style as the one difference.
TEST_F(WidgetFacesTest, StylesOutsideTheRangeDrawTheNearestStyle) {
    HmiWidget widget;
    widget.button_face_style = -3;
    const auto below = Face(widget, "A");
    widget.button_face_style = 0;
    EXPECT_TRUE(SameGeometry(below, Face(widget, "A")));
    widget.button_face_style = 40;
    const auto above = Face(widget, "A");
    widget.button_face_style = 27;
    EXPECT_TRUE(SameGeometry(above, Face(widget, "A")));
}

TEST_F(WidgetFacesTest, EveryStyleDrawsNearItsRectangle) {
    HmiWidget widget;
    for (int style = 0; style < hmi::kFaceStyleCount; ++style) {
        widget.button_face_style = style;
        const auto vertices = Face(widget, "A");
        // An empty capture would pass the loop below without checking anything, so it ends the
        // test here.
        ASSERT_FALSE(vertices.empty()) << style;
        for (const ImDrawVert& v : vertices) {
            // Halo and shadow reach a few pixels out; the unclipped stripes of 25 one height.
            const float reach = style == 25 ? 61.0f : 3.0f;
            // With the usual reach of 3, x may run from 97 to 303. For style 25 the reach is the
            // height of 60 plus 1, which gives 39 to 361. Vertically the bounds are the same for
            // each style, with one pixel more below than above: 97 to 164.
            EXPECT_GE(v.pos.x, kFaceMin.x - reach) << style;
            EXPECT_LE(v.pos.x, kFaceMax.x + reach) << style;
            EXPECT_GE(v.pos.y, kFaceMin.y - 3.0f) << style;
            EXPECT_LE(v.pos.y, kFaceMax.y + 4.0f) << style;
        }
    }
}

TEST_F(WidgetFacesTest, TextOnlyStylesIgnoreTheCallersTransparency) {
    HmiWidget widget;
    // For these styles the flag must make no difference at all, so the two captures are compared
    // whole and not by the colour of the panel. With empty text, what is compared is just the
    // drawing of the style.
    for (const int style : {3, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}) {
        widget.button_face_style = style;
        widget.background_transparent = false;
        const auto opaque = Face(widget);
        widget.background_transparent = true;
        EXPECT_TRUE(SameGeometry(opaque, Face(widget))) << style;
    }
    widget.button_face_style = 19;
    widget.background_transparent = false;
    // A thick border is asked for so that the empty result shows the border being left out too,
    // and not merely having no width.
    widget.border_width = 4.0f;
    EXPECT_EQ(Face(widget).size(), 0u) << "style 19 draws neither background nor border";
}

TEST_F(WidgetFacesTest, TransparencySuppressesThePanelButNotTheStylesOwnDrawing) {
    HmiWidget widget;
    widget.button_face_style = 11;
    widget.background_transparent = true;
    const auto vertices = Face(widget);
    // The panel uses the fill colour as given, while the dot of style 11 uses a shifted one. That
    // makes the two countable apart: the first must vanish with transparency and the second must
    // remain.
    EXPECT_EQ(CountColor(vertices, kFaceFill), 0);
    EXPECT_GT(CountColor(vertices, hmi::ShiftColor(kFaceFill, 0.40f)), 0) << "the dot stays";
}

TEST_F(WidgetFacesTest, DotRowNeedsRoomForOneDot) {
    HmiWidget widget;
    widget.button_face_style = 24;
    const std::uint32_t dot = hmi::ShiftColor(kFaceFill, 0.38f);
    ImDrawList& narrow = BeginCapture();
    // Calls the draw function directly because Face fixes the rectangle at 200 wide. At 11 wide
    // not one dot fits and none may be drawn; the full width then shows that the same style and
    // colour do give dots.
    hmi::DrawWidgetFace(narrow, widget, kFaceMin, ImVec2(kFaceMin.x + 11.0f, kFaceMax.y), "", kFaceFill, kText, 1.0f);
    EXPECT_EQ(CountColor(EndCapture(), dot), 0);
    EXPECT_GT(CountColor(Face(widget), dot), 0);
}

TEST_F(WidgetFacesTest, InputMarkerIsOneArrowOrTwo) {
    HmiWidget widget;
    ImDrawList& one = BeginCapture();
    hmi::DrawInputMarker(one, widget, kFaceMin, kFaceMax, 1.0f);
    // An arrow is one triangle of 3 vertices here, so the sizes 3 and 6 stand for one and two
    // arrows.
    EXPECT_EQ(EndCapture().size(), 3u);
    widget.input_enabled = true;
    ImDrawList& two = BeginCapture();
    hmi::DrawInputMarker(two, widget, kFaceMin, kFaceMax, 1.0f);
    EXPECT_EQ(EndCapture().size(), 6u);
    // input_enabled is still true at this point, so transparency must win over it and remove both
    // arrows.
    widget.background_transparent = true;
    ImDrawList& none = BeginCapture();
    hmi::DrawInputMarker(none, widget, kFaceMin, kFaceMax, 1.0f);
    EXPECT_TRUE(EndCapture().empty());
}

TEST_F(WidgetFacesTest, LampTakesItsStateColoursOrGreyWithoutValue) {
    HmiWidget widget;
    // Slots 15 and 1 get colours of their own, so the capture shows which slot was read. State 20
    // lies past the last slot and must show the colour of slot 15.
    widget.state_backgrounds[15] = 0xff00ff00u;
    widget.state_backgrounds[1] = 0xff0000ffu;
    for (int style = 0; style < hmi::kLampStyleCount; ++style) {
        widget.lamp_face_style = style;
        ImDrawList& list = BeginCapture();
        hmi::DrawLampFace(list, widget, kFaceMin, kFaceMax, 20, true, 1.0f);
        const auto lit = EndCapture();
        EXPECT_GT(CountColor(lit, 0xff00ff00u), 0) << "state 20 counts as 15, style " << style;
        ImDrawList& grey = BeginCapture();
        // State 1 has a colour set, but the value is passed as not valid. The grey must then
        // replace the state colour in each lamp style, not just be added to it.
        hmi::DrawLampFace(grey, widget, kFaceMin, kFaceMax, 1, false, 1.0f);
        const auto dark = EndCapture();
        EXPECT_EQ(CountColor(dark, 0xff0000ffu), 0) << style;
        EXPECT_GT(CountColor(dark, 0xff56504bu), 0) << style;
    }
    // Style 25 is past the last lamp style and must draw exactly what style 19 draws.
    widget.lamp_face_style = 25;
    ImDrawList& clamped = BeginCapture();
    hmi::DrawLampFace(clamped, widget, kFaceMin, kFaceMax, 1, true, 1.0f);
    const auto ring = EndCapture();
    widget.lamp_face_style = 19;
    ImDrawList& nineteen = BeginCapture();
    hmi::DrawLampFace(nineteen, widget, kFaceMin, kFaceMax, 1, true, 1.0f);
    EXPECT_TRUE(SameGeometry(ring, EndCapture()));
}

class GaugeFaceTest : public WidgetFacesTest {
protected:
    // Works like Face but takes the size of the rectangle, with the top left corner staying at
    // kFaceMin. The tests rely on that corner when they work out the centre of a meter for
    // themselves.
    std::vector<ImDrawVert> Gauge(const HmiWidget& widget, double value, bool valid = true,
                                  ImVec2 size = ImVec2(200.0f, 150.0f)) {
        ImDrawList& list = BeginCapture();
        hmi::DrawGaugeFace(list, widget, kFaceMin, ImVec2(kFaceMin.x + size.x, kFaceMin.y + size.y), value, valid,
                           1.0f);
        return EndCapture();
    }
};

// The track and the value arc follow the meter's circle, in segments no farther from it than the
// style allows any circle, as many as the size on screen needs: a small meter takes fewer.
TEST_F(GaugeFaceTest, MeterArcsFollowTheirCircleInSegmentsForTheirSize) {
    HmiWidget widget;
    widget.type = kHmiWidgetMeter;
    // Value arc and track get different colours, because the vertices are sorted into parts by
    // colour alone.
    widget.on_background = 0xff00ff00u;
    widget.off_background = 0xff0000ffu;
    widget.foreground = 0xffeeeeeeu;
    const float most_error = ImGui::GetStyle().CircleTessellationMaxError;
    // Stroked without anti-aliasing, each segment is a quad of 4 vertices around its chord.
    const auto chords = [](const std::vector<ImDrawVert>& vertices, std::uint32_t color) {
        // Collects the corners of one colour and averages each group of 4 into the middle of its
        // chord. The middle is where a chord lies farthest inside the circle, so its distance from
        // the circle is the error of that segment.
        std::vector<ImVec2> corners;
        for (const ImDrawVert& v : vertices)
            if (v.col == color) corners.push_back(v.pos);
        std::vector<ImVec2> middles;
        // Writing the bound as k + 3 < size keeps an incomplete last group out and cannot
        // underflow on an empty list, as size - 3 would.
        for (std::size_t k = 0; k + 3 < corners.size(); k += 4)
            middles.emplace_back((corners[k].x + corners[k + 1].x + corners[k + 2].x + corners[k + 3].x) / 4.0f,
                                 (corners[k].y + corners[k + 1].y + corners[k + 2].y + corners[k + 3].y) / 4.0f);
        return std::pair{corners, middles};
    };
    std::size_t fewer_than = 0;
    // The sizes must go from small to large, since each track has to have more vertices than the
    // one before it.
    for (const ImVec2 size : {ImVec2(60.0f, 30.0f), ImVec2(200.0f, 150.0f), ImVec2(1100.0f, 700.0f)}) {
        const std::string what = std::to_string(static_cast<int>(size.x)) + " wide";
        // Repeats the meter's own sizing, limited by width or by height: 60 by 30 gives min(25.8,
        // 21) = 21, 200 by 150 gives min(86, 105) = 86, and 1100 by 700 gives min(473, 490) = 473.
        const float r = std::max(std::min(0.43f * size.x, 0.7f * size.y), 2.0f);
        const ImVec2 c(kFaceMin.x + size.x / 2.0f, kFaceMin.y + r + 5.0f);
        const auto half = Gauge(widget, 50.0, true, size);
        const auto [track, track_chords] = chords(half, widget.off_background);
        ASSERT_EQ(track.size() % 4, 0u) << what;
        ASSERT_GE(track_chords.size(), 4u) << what;
        for (const ImVec2 middle : track_chords)
            EXPECT_LE(r - std::hypot(middle.x - c.x, middle.y - c.y), most_error + 0.01f) << what;
        // From the left end of the half circle to the right, through its top.
        const auto [low_x, high_x] =
            std::minmax_element(track.begin(), track.end(), [](ImVec2 a, ImVec2 b) { return a.x < b.x; });
        // The corners lie beside the arc by part of the stroke's width, so its ends are met with a
        // tolerance and not exactly.
        EXPECT_NEAR(low_x->x, c.x - r, 2.6f) << what;
        EXPECT_NEAR(high_x->x, c.x + r, 2.6f) << what;
        // The value arc, its needle the last 4 vertices of its colour, from the left end to the top.
        auto [value, value_chords] = chords(half, widget.on_background);
        // The needle shares the colour of the arc and is drawn after it. Its 4 vertices have to go
        // first, or they would count as part of the arc in the checks below.
        value.resize(value.size() - 4);
        const auto top = std::min_element(value.begin(), value.end(), [](ImVec2 a, ImVec2 b) { return a.y < b.y; });
        EXPECT_NEAR(top->y, c.y - r, 2.6f) << what;
        for (const ImVec2 p : value) EXPECT_LE(p.x, c.x + 2.6f) << what;
        EXPECT_GT(track.size(), fewer_than) << what;
        fewer_than = track.size();
    }
    // Two ways to have no usable position: NaN on a normal range, and 50 on a range whose maximum
    // equals its minimum. The isnan test picks which one the pass sets up. In both, arc and needle
    // disappear while the track keeps its full vertex count.
    for (const double unusable : {std::numeric_limits<double>::quiet_NaN(), 50.0}) {
        HmiWidget flat = widget;
        if (!std::isnan(unusable)) flat.maximum = flat.minimum;
        const auto vertices = Gauge(flat, unusable);
        EXPECT_EQ(CountColor(vertices, widget.on_background), 0);
        EXPECT_EQ(CountColor(vertices, widget.off_background), CountColor(Gauge(widget, 50.0), widget.off_background));
    }
}

TEST_F(GaugeFaceTest, NeedleStopsAtTheEndsOfTheRange) {
    HmiWidget widget;
    widget.type = kHmiWidgetMeter;
    widget.on_background = 0xff00ff00u;
    // For 200 by 150 this gives a radius of 86 and a centre at (200, 191).
    const float r = std::max(std::min(0.43f * 200.0f, 0.7f * 150.0f), 2.0f);
    const ImVec2 centre(kFaceMin.x + 100.0f, kFaceMin.y + r + 5.0f);
    auto needle_tip_x = [&](double value) {
        const auto vertices = Gauge(widget, value);
        // The needle is the last four vertices in the value colour.
        float far = centre.x;
        int seen = 0;
        // Walks backwards and skips other colours, so anything drawn after the needle does not
        // disturb the count of four. The corner farthest from the centre sideways is taken as the
        // tip.
        for (auto it = vertices.rbegin(); it != vertices.rend() && seen < 4; ++it) {
            if (it->col != widget.on_background) continue;
            ++seen;
            if (std::fabs(it->pos.x - centre.x) > std::fabs(far - centre.x)) far = it->pos.x;
        }
        return far;
    };
    // The tip must stop at 200 - 0.78 * 86 = 132.92 on the left and at 267.08 on the right, lying
    // flat at the ends of the half circle instead of turning past them.
    EXPECT_NEAR(needle_tip_x(-50.0), centre.x - 0.78f * r, 2.0f);
    EXPECT_NEAR(needle_tip_x(500.0), centre.x + 0.78f * r, 2.0f);
}

TEST_F(GaugeFaceTest, ProgressBarFillsItsShareAndNothingWhenTooNarrow) {
    HmiWidget widget;
    widget.type = kHmiWidgetProgressBar;
    widget.on_background = 0xff00ff00u;
    // Without rounding the fill is a plain rectangle, and its bounds give its width directly.
    widget.corner_radius = 0.0f;
    widget.border_width = 2.0f;
    const auto quarter = Gauge(widget, 25.0);
    const auto bounds = BoundsOf(quarter, widget.on_background);
    // The border takes 2 on each side, leaving 196, and a value of 25 fills a quarter of that: 49.
    EXPECT_NEAR(bounds.max.x - bounds.min.x, (200.0f - 4.0f) * 0.25f, 0.01f);
    ImDrawList& list = BeginCapture();
    // A bar 3 wide has 3 - 4 = -1 left between its borders, so even a full value must draw no fill
    // and no inverted rectangle.
    hmi::DrawGaugeFace(list, widget, kFaceMin, ImVec2(kFaceMin.x + 3.0f, kFaceMin.y + 20.0f), 100.0, true, 1.0f);
    EXPECT_EQ(CountColor(EndCapture(), widget.on_background), 0);
}

}  // namespace
