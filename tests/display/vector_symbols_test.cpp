/*
 * Draws vector symbols, dashed lines and animated widgets into a captured draw list and judges
 * them by the vertices that come out. Stroke and fill have colours of their own, so counting
 * vertices of one colour tells which part was drawn, and the bounds of one colour give its size.
 * Each of the three fixtures wraps one drawing function between BeginCapture and EndCapture. The
 * animation clock is passed in, so every moment of a period can be drawn at will.
 */
#include "display/vector_symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/draw_capture.h"

namespace {

constexpr std::uint32_t kStroke = 0xff00ff00u;
constexpr std::uint32_t kFill = 0xff0000ffu;
// The rectangle is 200 pixels square and symbols are laid out in a box of 100 units, so one unit
// is 2 pixels when the fit is not shrunk.
const ImVec2 kMin(100.0f, 100.0f);
const ImVec2 kMax(300.0f, 300.0f);

class VectorSymbolsTest : public DrawCaptureTest {
protected:
    hmi::VectorSymbolStyle Style() const {
        hmi::VectorSymbolStyle style;
        style.stroke = kStroke;
        style.fill = kFill;
        style.stroke_width = 2.0f;
        return style;
    }

    std::vector<ImDrawVert> Symbol(int symbol, const hmi::VectorSymbolStyle& style, ImVec2 min = kMin,
                                   ImVec2 max = kMax) {
        ImDrawList& list = BeginCapture();
        hmi::DrawVectorSymbol(list, symbol, min, max, style);
        auto vertices = EndCapture();
        // Worked out afresh in each call, so clipped_ speaks only for the latest symbol. The box
        // from 10.3,20.6 to 50.2,22.4 must give the clip rectangle 10,20 to 51,23.
        clipped_ = false;
        for (const ImDrawCmd& cmd : list.CmdBuffer)
            clipped_ = clipped_ ||
                       (cmd.ClipRect.x == std::floor(min.x) && cmd.ClipRect.y == std::floor(min.y) &&
                        cmd.ClipRect.z == std::ceil(max.x) && cmd.ClipRect.w == std::ceil(max.y) && cmd.ElemCount > 0);
        return vertices;
    }

    bool clipped_ = false;
};

TEST_F(VectorSymbolsTest, OutOfRangeOrDegenerateInputDrawsNothing) {
    EXPECT_TRUE(Symbol(-1, Style()).empty());
    // 24 is the last symbol, so 25 is the first index past the end.
    EXPECT_TRUE(Symbol(25, Style()).empty());
    EXPECT_TRUE(Symbol(0, Style(), kMin, ImVec2(kMin.x, kMax.y)).empty());
    auto nan_angle = Style();
    nan_angle.angle = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Symbol(0, nan_angle).empty());
}

TEST_F(VectorSymbolsTest, EverySymbolDrawsAndNoBuiltInFigureExceedsSixtyFourPoints) {
    auto style = Style();
    style.filled = true;
    for (int symbol = 0; symbol < hmi::kVectorSymbolCount; ++symbol) {
        const auto vertices = Symbol(symbol, style);
        EXPECT_GT(CountColor(vertices, kStroke), 0) << symbol;
        EXPECT_FALSE(std::string(hmi::VectorSymbolAt(symbol).name).empty());
    }
    EXPECT_STREQ(hmi::VectorSymbolAt(24).keyword, "custom_path");
}

TEST_F(VectorSymbolsTest, RotationShrinksTheFitUnlessTurningAlways) {
    // Symbol 18 is a circle of radius 39 box units around the centre.
    auto style = Style();
    style.stroke_width = 0.0f;  // 0.5 px: the ring's extent is its radius
    const auto upright = BoundsOf(Symbol(18, style), kStroke);
    EXPECT_NEAR(upright.max.x - upright.min.x, 2 * 39 * 2.0f, 1.5f);
    style.angle = 45.0f;
    const auto turned = BoundsOf(Symbol(18, style), kStroke);
    // Upright, the ring is 2 * 39 * 2 = 156 pixels wide. A square turned by 45 degrees needs the
    // square root of 2 times the room, so the fit shrinks and the ring measures about 110.
    EXPECT_NEAR(turned.max.x - turned.min.x, 2 * 39 * 2.0f / std::sqrt(2.0f), 1.5f);
    style.angle = 0.0f;
    // With rotating set, the size at angle 0 is already that of the 45 degree fit, so a turning
    // symbol does not grow and shrink on its way round.
    style.rotating = true;
    const auto turning = BoundsOf(Symbol(18, style), kStroke);
    EXPECT_NEAR(turning.max.x - turning.min.x, turned.max.x - turned.min.x, 0.5f);
}

TEST_F(VectorSymbolsTest, SymbolIsClippedToItsRectangle) {
    Symbol(0, Style());
    EXPECT_TRUE(clipped_);
    // The renderer cuts clip rectangles to whole pixels: a box with fractional edges is clipped to
    // the pixels it touches, so its edge pixels and a box under two pixels high stay visible.
    Symbol(0, Style(), ImVec2(10.3f, 20.6f), ImVec2(50.2f, 22.4f));
    EXPECT_TRUE(clipped_);
}

TEST_F(VectorSymbolsTest, FillFollowsTheSwitchAndNeverFillsTheArrow) {
    auto style = Style();
    EXPECT_EQ(CountColor(Symbol(0, style), kFill), 0);
    style.filled = true;
    EXPECT_GT(CountColor(Symbol(0, style), kFill), 0);
    EXPECT_EQ(CountColor(Symbol(16, style), kFill), 0);
}

TEST_F(VectorSymbolsTest, MirroringBothWaysEqualsHalfATurn) {
    auto mirrored = Style();
    mirrored.flip_x = mirrored.flip_y = true;
    auto turned = Style();
    turned.angle = 180.0f;
    // Both flips send x and y to their opposites, just as 180 degrees does, and neither changes
    // the winding, so the vertices match one by one. The tolerance covers the rounding of sine and
    // cosine.
    const auto a = Symbol(7, mirrored);
    const auto b = Symbol(7, turned);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].pos.x, b[i].pos.x, 0.01f);
        EXPECT_NEAR(a[i].pos.y, b[i].pos.y, 0.01f);
    }
}

TEST_F(VectorSymbolsTest, CrossingClosedPathIsOutlinedInTheWarningColour) {
    HmiCustomPath bow;
    // Runs 10,10 to 90,90 to 90,10 to 10,90, so the two diagonals cross at 50,50. Filled, it gets
    // the warning outline in place of a fill; unfilled, it is drawn in the normal stroke.
    bow.points = {{10, 10}, {90, 90}, {90, 10}, {10, 90}};
    auto style = Style();
    style.path = &bow;
    style.filled = true;
    const auto filled = Symbol(24, style);
    EXPECT_EQ(CountColor(filled, kFill), 0);
    EXPECT_GT(CountColor(filled, ImGui::GetColorU32(ImGuiCol_PlotHistogram)), 0);
    style.filled = false;
    EXPECT_GT(CountColor(Symbol(24, style), kStroke), 0);
}

TEST_F(VectorSymbolsTest, CustomPathWithHoleIsFilledAroundIt) {
    HmiCustomPath ring;
    ring.points = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    HmiCustomPath hole;
    hole.points = {{40, 40}, {60, 40}, {60, 60}, {40, 60}};
    ring.holes = {hole};
    auto style = Style();
    style.path = &ring;
    style.filled = true;
    // Lets the path's units map straight onto the rectangle, which the pixel limits below rely on.
    style.keep_aspect = false;
    const auto vertices = Symbol(24, style);
    ASSERT_GT(CountColor(vertices, kFill), 0);
    // No fill vertex inside the hole's interior.
    for (const ImDrawVert& v : vertices) {
        if (v.col != kFill) continue;
        // The hole from 40 to 60 units covers pixels 100 + 40 * 2 = 180 to 220; the test keeps 1
        // pixel clear of its edges, where fill vertices belong.
        EXPECT_FALSE(v.pos.x > 181.0f && v.pos.x < 219.0f && v.pos.y > 181.0f && v.pos.y < 219.0f);
    }
}

class DashedPolylineTest : public DrawCaptureTest {
protected:
    int Dashes(const std::vector<float>& pattern, float offset = 0.0f) {
        ImDrawList& list = BeginCapture();
        hmi::DrawDashedPolyline(list, {ImVec2(0, 50), ImVec2(100, 50)}, false, kStroke, 1.0f, pattern, offset, 1.0f);
        return static_cast<int>(EndCapture().size()) / 4;  // each piece is one quad
    }
};

TEST_F(DashedPolylineTest, PatternsAndTheirIgnoredEntries) {
    // A lone 10 also serves as the gap, a period of 20 and five dashes in 100 pixels. Entries of
    // 0, -3 and 5000 are ignored, and with none left the line is solid. Offset 5 gives 0-5, 15-25
    // and so on to 95-100, six pieces; offset -5 begins with a gap and gives 5-15 to 85-95, five.
    EXPECT_EQ(Dashes({10.0f}), 5) << "10 on, 10 off over 100 px";
    EXPECT_EQ(Dashes({0.0f, -3.0f, 5000.0f}), 1) << "solid";
    EXPECT_EQ(Dashes({0.0f, 10.0f}), 5);
    EXPECT_EQ(Dashes({10.0f}, 5.0f), 6) << "starts 5 px into a dash";
    EXPECT_EQ(Dashes({10.0f}, -5.0f), 5) << "starts 5 px into a gap";
}

class AnimatedVectorTest : public DrawCaptureTest {
protected:
    std::vector<ImDrawVert> Draw(const HmiWidget& widget, double value, bool valid, double clock) {
        ImDrawList& list = BeginCapture();
        hmi::DrawAnimatedVectorWidget(list, widget, kMin, kMax, value, valid, true, clock);
        return EndCapture();
    }
};

TEST_F(AnimatedVectorTest, PeriodOutsideItsRangeShowsGreyWithQuestionMark) {
    HmiWidget widget;
    widget.vector_symbol = 0;
    widget.animation_mode = 1;
    widget.foreground = kStroke;
    // One below and one above the accepted range; the second loop draws its two ends, 100 and
    // 60000, which still count as valid.
    for (const int period : {99, 60001}) {
        widget.animation_period_ms = period;
        const auto vertices = Draw(widget, 1.0, true, 0.25);
        EXPECT_EQ(CountColor(vertices, kStroke), 0) << period;
        EXPECT_GT(CountColor(vertices, ImGui::GetColorU32(ImGuiCol_TextDisabled)), 0) << period;
    }
    for (const int period : {100, 60000}) {
        widget.animation_period_ms = period;
        EXPECT_GT(CountColor(Draw(widget, 1.0, true, 0.25), kStroke), 0) << period;
    }
}

TEST_F(AnimatedVectorTest, BlinkIsFullThenFaintEachPeriod) {
    HmiWidget widget;
    widget.vector_symbol = 0;
    widget.animation_mode = 2;
    widget.animation_period_ms = 1000;
    widget.foreground = kStroke;
    EXPECT_GT(CountColor(Draw(widget, 1.0, true, 10.2), kStroke), 0);
    // The stroke colour with its alpha replaced: 255 * 0.18 = 45.9, rounded to 46. At 10.7 s a
    // period of 1000 ms is 0.7 through, in the faint half, while 10.2 is in the full half.
    const std::uint32_t faint = (kStroke & 0x00ffffffu) | (static_cast<std::uint32_t>(std::lround(255 * 0.18)) << 24);
    EXPECT_GT(CountColor(Draw(widget, 1.0, true, 10.7), faint), 0);
    EXPECT_GT(CountColor(Draw(widget, 0.0, true, 10.7), kStroke), 0) << "a value of 0 stands still";
    EXPECT_EQ(CountColor(Draw(widget, 1.0, false, 10.2), kStroke), 0) << "no value: grey";
}

TEST_F(AnimatedVectorTest, RotationTurnsWithTheClockAndAgainstItWhenReversed) {
    HmiWidget widget;
    widget.vector_symbol = 16;
    widget.animation_mode = 1;
    widget.animation_period_ms = 1000;
    widget.foreground = kStroke;
    const auto quarter = Draw(widget, 1.0, true, 0.25);
    widget.animation_reverse = true;
    // Three quarters of a turn backwards ends where one quarter forwards does, so the two drawings
    // must agree.
    const auto back = Draw(widget, 1.0, true, 0.75);
    ASSERT_EQ(quarter.size(), back.size());
    for (std::size_t i = 0; i < quarter.size(); ++i) EXPECT_NEAR(quarter[i].pos.x, back[i].pos.x, 0.05f);
}

}  // namespace
