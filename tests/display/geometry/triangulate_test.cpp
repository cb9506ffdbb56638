#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "display/geometry/polygon_generator.h"
#include "display/geometry/triangulate.h"
#include "support/allocation_counter.h"

namespace {

using hmi::Triangulate;
using hmi::TriangulatorRing;

TriangulatorRing Square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TEST(Triangulate, SimpleShapesCutIntoTheirTriangles) {
    struct Case {
        const char* name;
        std::vector<TriangulatorRing> rings;
        std::size_t triangles;
        double area;
    };
    const Case cases[] = {
        {"triangle", {{{0, 0}, {4, 0}, {0, 3}}}, 1, 6},
        {"square", {Square(0, 0, 10, 10)}, 2, 100},
        {"square, clockwise", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, 2, 100},
        {"concave L", {{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, 4, 64},
        {"square with square hole", {Square(0, 0, 100, 100), Square(25, 25, 75, 75)}, 8, 7500},
        {"hole wound like the outer ring", {Square(0, 0, 100, 100), {{25, 25}, {25, 75}, {75, 75}, {75, 25}}}, 8, 7500},
        {"hole with no outer edge to its left is left out", {Square(10, 0, 20, 10), Square(0, 2, 5, 4)}, 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto indices = Triangulate(c.rings);
        EXPECT_EQ(indices.size(), 3 * c.triangles);
        EXPECT_DOUBLE_EQ(CoveredArea(c.rings, indices), c.area);
    }
}

TEST(Triangulate, TooFewDistinctOuterPointsGiveNoTriangles) {
    const std::vector<std::vector<TriangulatorRing>> inputs = {
        {},
        {{}},
        {{{0, 0}}},
        {{{0, 0}, {1, 1}}},
        {{{0, 0}, {1, 1}, {0, 0}}},
        {{{2, 2}, {2, 2}, {2, 2}}, Square(0, 0, 1, 1)},
    };
    for (const auto& rings : inputs) EXPECT_TRUE(Triangulate(rings).empty());
}

// Not a path the mesh builder would pass on, but the triangulator must still stay in bounds.
TEST(Triangulate, NonFiniteCoordinatesStayInBounds) {
    PolygonGenerator generator(11);
    GeneratedPolygon polygon = generator.Make(300, 2, PolygonShape::kGeneric);
    polygon.rings[0][17].x = std::numeric_limits<double>::quiet_NaN();
    polygon.rings[0][40].y = std::numeric_limits<double>::infinity();
    const auto indices = Triangulate(polygon.rings);
    EXPECT_EQ(indices.size() % 3, 0u);
    for (const std::uint32_t index : indices) EXPECT_LT(index, polygon.PointCount());
}

TEST(Triangulate, HolePointsAreNumberedAfterTheOuterRing) {
    const std::vector<TriangulatorRing> rings = {Square(0, 0, 100, 100), Square(25, 25, 75, 75)};
    const auto indices = Triangulate(rings);
    const std::set<std::uint32_t> used(indices.begin(), indices.end());
    EXPECT_EQ(used, (std::set<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(Triangulate, RepeatedClosingPointIsDroppedButStillNumbered) {
    TriangulatorRing outer = Square(0, 0, 100, 100);
    outer.push_back(outer.front());
    const std::vector<TriangulatorRing> rings = {outer, Square(25, 25, 75, 75)};
    const auto indices = Triangulate(rings);
    const std::set<std::uint32_t> used(indices.begin(), indices.end());
    EXPECT_EQ(used.count(0) + used.count(4), 1u);
    for (std::uint32_t hole_point = 5; hole_point <= 8; ++hole_point) EXPECT_EQ(used.count(hole_point), 1u);
    EXPECT_EQ(indices.size(), 3u * 8);
    EXPECT_DOUBLE_EQ(CoveredArea(rings, indices), 7500);
}

TEST(Triangulate, SinglePointHoleBecomesAVertexOfTheCut) {
    const std::vector<TriangulatorRing> rings = {Square(0, 0, 10, 10), {{5, 5}}};
    const auto indices = Triangulate(rings);
    EXPECT_NE(std::find(indices.begin(), indices.end(), 4u), indices.end());
    EXPECT_DOUBLE_EQ(CoveredArea(rings, indices), 100);
}

// 80 points are cut by scanning the whole ring, 81 through the grid index; both cover the
// polygon and every ear lists the corner before it, the ear and the corner after it, so all
// triangles turn the same way.
TEST(Triangulate, BothSidesOfTheEightyPointThresholdCoverThePolygon) {
    PolygonGenerator generator(7);
    for (std::size_t points : {80u, 81u, 400u}) {
        for (int holes : {0, 3}) {
            SCOPED_TRACE(std::to_string(points) + " points, " + std::to_string(holes) + " holes");
            const GeneratedPolygon polygon = generator.Make(points, holes, PolygonShape::kGeneric);
            const auto indices = Triangulate(polygon.rings);
            EXPECT_EQ(indices.size(), 3 * (polygon.PointCount() + 2 * (polygon.rings.size() - 1) - 2));
            EXPECT_NEAR(CoveredArea(polygon.rings, indices), ExpectedArea(polygon), ExpectedArea(polygon) * 1e-9);
            const auto all = Concatenated(polygon.rings);
            int clockwise = 0;
            for (std::size_t t = 0; t < indices.size(); t += 3) {
                const auto& a = all[indices[t]];
                const auto& b = all[indices[t + 1]];
                const auto& c = all[indices[t + 2]];
                clockwise += (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0;
            }
            EXPECT_TRUE(clockwise == 0 || clockwise == static_cast<int>(indices.size() / 3));
        }
    }
}

// Lobes around the origin on whole-number points, every lobe starting at the origin: a ring that
// touches itself there, above the grid threshold. Cutting makes corners reflex that were convex
// when the grid was built, and those must still block ears.
TEST(Triangulate, RingTouchingItselfCoversEachLobeOnce) {
    struct Case {
        int points_per_lobe;
        int step;
        int spread;
    };
    for (const Case c : {Case{50, 5, 7}, Case{51, 6, 9}, Case{54, 2, 8}}) {
        SCOPED_TRACE(std::to_string(c.points_per_lobe) + " points per lobe");
        TriangulatorRing ring;
        double lobes_area = 0.0;
        for (int lobe = 0; lobe < 2; ++lobe) {
            TriangulatorRing outline = {{0, 0}};
            for (int i = 1; i < c.points_per_lobe; ++i) {
                const double angle = M_PI * (lobe + 0.05 + 0.9 * i / c.points_per_lobe);
                const double radius = 3 + (i * c.step) % c.spread;
                outline.push_back({std::round(radius * std::cos(angle)), std::round(radius * std::sin(angle))});
            }
            lobes_area += RingArea(outline);
            ring.insert(ring.end(), outline.begin(), outline.end());
        }
        const std::vector<TriangulatorRing> rings = {ring};
        EXPECT_DOUBLE_EQ(CoveredArea(rings, Triangulate(rings)), lobes_area);
    }
}

// A run keeps its nodes and index for the next one on the same thread: a run allocates only the
// triangles it returns, and what an earlier, larger run left changes nothing.
TEST(Triangulate, RunsReuseTheMemoryOfEarlierRunsAndAllocateOnlyTheirResult) {
    PolygonGenerator generator(5);
    const GeneratedPolygon small = generator.Make(600, 4, PolygonShape::kGeneric);
    const GeneratedPolygon large = generator.Make(5000, 8, PolygonShape::kGeneric);
    const auto first = Triangulate(small.rings);
    ASSERT_FALSE(first.empty());
    Triangulate(large.rings);
    const long before = allocations;
    const auto again = Triangulate(small.rings);
    EXPECT_EQ(allocations - before, 1);
    EXPECT_EQ(again, first);
}

}  // namespace
