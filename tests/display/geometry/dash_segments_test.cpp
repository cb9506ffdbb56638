/*
 * Feeds short polylines with dash patterns to DashPolyline and compares the returned strokes with
 * spans worked out by hand. A stroke has three outcomes here: a list of dashes, the solid flag
 * with no dashes, or neither when there is nothing to draw. Straight lines along the x axis let
 * the pattern arithmetic be checked on x alone, and a square then shows how the pattern turns
 * corners.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/geometry/dash_segments.h"

namespace {

using hmi::DashPolyline;

// The dashes of a polyline along the x axis as (from, to) x pairs.
std::vector<std::pair<float, float>> Spans(const hmi::DashStroke& stroke) {
    std::vector<std::pair<float, float>> spans;
    for (const auto& dash : stroke.dashes) spans.emplace_back(dash.from.x, dash.to.x);
    return spans;
}

using Spanned = std::vector<std::pair<float, float>>;

TEST(DashPolyline, PatternsOffsetsAndScale) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> pattern;
        float offset;
        float scale;
        Spanned spans;
    };
    const Case cases[] = {
        {"one entry: 10 on, 10 off", {10}, 0, 1, {{0, 10}, {20, 30}, {40, 50}}},
        {"unusable entries skipped", {0, 10, -3, 5000, nan}, 0, 1, {{0, 10}, {20, 30}, {40, 50}}},
        {"on and off entries", {15, 5}, 0, 1, {{0, 15}, {20, 35}, {40, 50}}},
        {"scaled", {10}, 0, 2, {{0, 20}, {40, 50}}},
        {"positive offset", {10}, 5, 1, {{0, 5}, {15, 25}, {35, 45}}},
        {"negative offset runs the other way", {10}, -5, 1, {{5, 15}, {25, 35}, {45, 50}}},
        {"offset of whole periods", {10}, 40, 1, {{0, 10}, {20, 30}, {40, 50}}},
        {"infinite offset starts the pattern",
         {10},
         std::numeric_limits<float>::infinity(),
         1,
         {{0, 10}, {20, 30}, {40, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hmi::DashStroke stroke = DashPolyline({{0, 0}, {50, 0}}, false, c.pattern, c.offset, c.scale);
        EXPECT_FALSE(stroke.solid);
        // Must stop the test on a mismatch, because the loop below indexes c.spans by the size of
        // spans.
        ASSERT_EQ(stroke.dashes.size(), c.spans.size());
        const Spanned spans = Spans(stroke);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_NEAR(spans[i].first, c.spans[i].first, 1e-4f);
            EXPECT_NEAR(spans[i].second, c.spans[i].second, 1e-4f);
        }
    }
}

TEST(DashPolyline, UnusablePatternsDrawSolidAndTooFewPointsNothing) {
    for (const std::vector<float>& pattern : std::vector<std::vector<float>>{{}, {0, -1, 5000}, {0.005f}}) {
        const hmi::DashStroke stroke = DashPolyline({{0, 0}, {50, 0}}, true, pattern, 0, 1);
        EXPECT_TRUE(stroke.solid);
        EXPECT_TRUE(stroke.dashes.empty());
    }
    // The scale counts towards the usable length: 10 times 1e-4 leaves dashes of 0.001, and the
    // line turns solid.
    const hmi::DashStroke tiny_scale = DashPolyline({{0, 0}, {50, 0}}, false, {10}, 0, 1e-4f);
    EXPECT_TRUE(tiny_scale.solid);
    const hmi::DashStroke single = DashPolyline({{0, 0}}, false, {10}, 0, 1);
    EXPECT_FALSE(single.solid);
    EXPECT_TRUE(single.dashes.empty());
}

TEST(DashPolyline, PatternRunsOnAcrossJoinsAndTheClosingSegment) {
    // A 10 x 10 square: 40 long, dashes of 15 on and 5 off.
    const std::vector<HmiPathPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const hmi::DashStroke open = DashPolyline(square, false, {15, 5}, 0, 1);
    const hmi::DashStroke closed = DashPolyline(square, true, {15, 5}, 0, 1);
    // Open, 30 long: on 0..15 (split at the corner), off 15..20, on 20..30.
    ASSERT_EQ(open.dashes.size(), 3u);
    // Dash 1 is the rest of the first dash after the corner at (10, 0), covering 10..15 of the
    // length and so ending at (10, 5).
    EXPECT_EQ(open.dashes[1].to.y, 5.0f);
    EXPECT_EQ(open.dashes[2].from.x, 10.0f);
    EXPECT_EQ(open.dashes[2].from.y, 10.0f);
    // Closed: the last segment carries on 30..35 of the second dash, then stays off.
    ASSERT_EQ(closed.dashes.size(), 4u);
    EXPECT_EQ(closed.dashes[3].from.x, 0.0f);
    EXPECT_EQ(closed.dashes[3].from.y, 10.0f);
    EXPECT_EQ(closed.dashes[3].to.y, 5.0f);
}

TEST(DashPolyline, TinyDashesOnALongOutlineStopAtTheStepLimit) {
    // The outline is about 3.4 million long and the period 0.04, which would need some 85 million
    // dashes.
    const hmi::DashStroke stroke = DashPolyline({{0, 0}, {1e6f, 0}, {1e6f, 1e6f}}, true, {0.02f}, 0, 1);
    EXPECT_FALSE(stroke.solid);
    EXPECT_LE(stroke.dashes.size(), 50000u);
    EXPECT_GT(stroke.dashes.size(), 40000u);
}

}  // namespace
