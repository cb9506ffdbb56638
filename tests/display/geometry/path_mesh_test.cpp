/*
 * Checks how a custom path becomes a mesh: FlattenPathRing turns points and curves into a ring,
 * and BuildPathMesh decides whether the rings can be filled and cuts triangles when there are
 * holes. A path without holes yields its outline and no indices, so the valid flag, not the
 * triangle list, says whether it can be filled. Refused paths with usable points still return
 * their outline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/geometry/path_mesh.h"
#include "display/geometry/path_test_shapes.h"

namespace {

using hmi::BuildPathMesh;
using hmi::FlattenPathRing;

// Indices count through the outer vertices first and then each hole in order, so the points are
// joined the same way here. Absolute areas are summed, so overlapping triangles raise the total
// instead of cancelling out. A mesh without indices gives 0, which is why only paths with holes
// are measured.
double MeshArea(const HmiPathMesh& mesh) {
    std::vector<HmiPathPoint> points = mesh.vertices;
    for (const auto& hole : mesh.holes) points.insert(points.end(), hole.begin(), hole.end());
    double sum = 0.0;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        const HmiPathPoint& a = points.at(mesh.indices[t]);
        const HmiPathPoint& b = points.at(mesh.indices[t + 1]);
        const HmiPathPoint& c = points.at(mesh.indices[t + 2]);
        sum += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
    }
    return sum;
}

TEST(FlattenPathRing, StraightSegmentsKeepTheirPointsAndCurvesAddThirtyOne) {
    const HmiCustomPath square = SquarePath(0, 0, 100, 100);
    EXPECT_EQ(FlattenPathRing(square), square.points);

    const HmiCustomPath open = PathOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
    EXPECT_EQ(FlattenPathRing(open), open.points);

    // Each curved segment adds 31 points between its ends, so 5 points with 2 curves give 67.
    HmiCustomPath two_curves = CirclePath(5, 50, 50, 40, 2);
    EXPECT_EQ(FlattenPathRing(two_curves).size(), 5u + 2 * 31);
    // The record after an open path's last point belongs to no segment.
    two_curves.closed = false;
    two_curves.curves[4] = {true, 1, 1, 2, 2};
    EXPECT_EQ(FlattenPathRing(two_curves).size(), 5u + 2 * 31);
    EXPECT_EQ(FlattenPathRing(two_curves).back(), two_curves.points.back());

    const HmiCustomPath full = CirclePath(128, 50, 50, 45, 128);
    const auto ring = FlattenPathRing(full);
    // All 128 segments are curved: 128 + 128 * 31 = 4096.
    ASSERT_EQ(ring.size(), 4096u);
    EXPECT_EQ(ring.front(), full.points.front());
    // The closing segment ends just short of the first point, which is not repeated.
    EXPECT_NE(ring.back(), full.points.front());
    const HmiPathMesh mesh = BuildPathMesh(full);
    EXPECT_TRUE(mesh.valid);
    EXPECT_TRUE(mesh.indices.empty());
}

TEST(FlattenPathRing, CurvedSegmentFollowsItsBezier) {
    HmiCustomPath path = PathOf({{0, 0}, {100, 0}, {50, 100}});
    // Segment 0 has its control points at (0, 50) and (100, 50); the other two stay straight.
    path.curves = {{true, 0, 50, 100, 50}, {}, {}};
    const auto ring = FlattenPathRing(path);
    // Half way: (p0 + 3 c1 + 3 c2 + p3) / 8.
    EXPECT_FLOAT_EQ(ring[16].x, 50.0f);
    // The 31 added points split the curve into 32 steps, so index 16 is t = 0.5. There y is (0 +
    // 150 + 150 + 0) / 8 = 37.5.
    EXPECT_FLOAT_EQ(ring[16].y, 37.5f);
    EXPECT_EQ(hmi::EvaluatePathSegment(path, 0, 0.5f), ring[16]);
    // Segment 2 closes the path from (50, 100) back to (0, 0), so its middle is (25, 50).
    EXPECT_EQ(hmi::EvaluatePathSegment(path, 2, 0.5f), (HmiPathPoint{25, 50}));
}

TEST(BuildPathMesh, InvalidPathGivesAnEmptyMeshAndAnOpenPathItsOutline) {
    HmiCustomPath nan_point = SquarePath(0, 0, 10, 10);
    nan_point.points[2].x = std::numeric_limits<float>::quiet_NaN();
    const HmiPathMesh empty = BuildPathMesh(nan_point);
    EXPECT_FALSE(empty.valid);
    EXPECT_TRUE(empty.vertices.empty() && empty.holes.empty() && empty.indices.empty());
    EXPECT_TRUE(FlattenPathRing(nan_point).empty());

    const HmiCustomPath open = PathOf({{0, 0}, {50, 0}, {50, 50}}, false);
    const HmiPathMesh outline = BuildPathMesh(open);
    // valid is about filling: an open path cannot be filled, but its points are still there to be
    // stroked.
    EXPECT_FALSE(outline.valid);
    EXPECT_EQ(outline.vertices, open.points);
}

TEST(BuildPathMesh, OuterRingsThatAreNotProperPolygonsAreNotFilled) {
    struct Case {
        const char* name;
        HmiCustomPath path;
        bool valid;
    };
    // The area limit is on the doubled area: 0.01 * 0.005 = 0.00005 falls below 1e-4, while the
    // tiny triangle has 0.1 * 0.1 = 0.01 and passes.
    const Case cases[] = {
        {"default outline", HmiCustomPath{}, true},
        {"points 1e-3 percent apart", PathOf({{10, 10}, {10.0005f, 10}, {90, 10}, {90, 90}}), false},
        {"spike back along its own edge",
         PathOf({{10, 10}, {90, 10}, {90, 30}, {95, 30}, {90, 30}, {90, 90}, {10, 90}}), false},
        {"figure eight", PathOf({{10, 10}, {90, 90}, {90, 10}, {10, 90}}), false},
        {"doubled area below 1e-4", PathOf({{0, 0}, {0.01f, 0}, {0, 0.005f}}), false},
        {"all points on one line", PathOf({{0, 0}, {50, 50}, {100, 100}}), false},
        {"edge touching a far corner", PathOf({{0, 0}, {100, 0}, {50, 50}, {100, 100}, {0, 100}, {50, 0}}), false},
        {"tiny but proper triangle", PathOf({{0, 0}, {0.1f, 0}, {0, 0.1f}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HmiPathMesh mesh = BuildPathMesh(c.path);
        EXPECT_EQ(mesh.valid, c.valid);
        // The outline is returned whether or not the ring was accepted.
        EXPECT_EQ(mesh.vertices, FlattenPathRing(c.path));
        EXPECT_TRUE(mesh.indices.empty());
    }
}

TEST(BuildPathMesh, SquareWithSquareHoleCoversSevenThousandFiveHundred) {
    HmiCustomPath path = SquarePath(0, 0, 100, 100);
    path.holes.push_back(SquarePath(25, 25, 75, 75));
    const HmiPathMesh mesh = BuildPathMesh(path);
    ASSERT_TRUE(mesh.valid);
    // Cutting adds no points: four corners outside and four in the hole.
    EXPECT_EQ(mesh.vertices.size() + mesh.holes.at(0).size(), 8u);
    EXPECT_EQ(mesh.indices.size() % 3, 0u);
    // 100 * 100 less the hole's 50 * 50.
    EXPECT_DOUBLE_EQ(MeshArea(mesh), 7500.0);
}

TEST(BuildPathMesh, HolesMustLieApartInsideTheOuterRing) {
    struct Case {
        const char* name;
        std::vector<HmiCustomPath> holes;
        bool valid;
    };
    // The outer square runs from 5 to 95. Containment between holes is tried in both orders, since
    // a check of each new hole only against being inside an earlier one would accept the larger
    // hole coming second.
    const Case cases[] = {
        {"two holes apart", {SquarePath(10, 10, 30, 30), SquarePath(60, 60, 80, 80)}, true},
        {"hole touching the outer ring", {SquarePath(0, 10, 30, 30)}, false},
        {"hole outside", {SquarePath(0, 0, 5, 5)}, false},
        {"holes crossing", {SquarePath(10, 10, 50, 50), SquarePath(40, 40, 80, 80)}, false},
        {"holes sharing an edge", {SquarePath(10, 10, 50, 50), SquarePath(50, 10, 80, 50)}, false},
        {"hole inside a hole", {SquarePath(10, 10, 80, 80), SquarePath(30, 30, 40, 40)}, false},
        {"hole around an earlier hole", {SquarePath(30, 30, 40, 40), SquarePath(10, 10, 80, 80)}, false},
        {"figure-eight hole", {PathOf({{20, 20}, {40, 40}, {40, 20}, {20, 40}})}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HmiCustomPath path = SquarePath(5, 5, 95, 95);
        path.holes = c.holes;
        const HmiPathMesh mesh = BuildPathMesh(path);
        EXPECT_EQ(mesh.valid, c.valid);
        EXPECT_EQ(mesh.holes.size(), c.holes.size());
        if (c.valid) {
            // For the two holes apart this is 8100 - 400 - 400 = 7300.
            double expected = 90.0 * 90.0;
            for (const auto& hole : mesh.holes) expected -= hmi::PolygonArea(hole);
            EXPECT_NEAR(MeshArea(mesh), expected, 1e-3);
        }
    }
}

// 128 points with 127 curved segments flatten to 4065 points; a hole of 31 points makes 4096.
TEST(BuildPathMesh, AtMost4096FlattenedPointsAreFilled) {
    HmiCustomPath path = CirclePath(128, 50, 50, 45, 127);
    ASSERT_EQ(FlattenPathRing(path).size(), 4065u);
    path.holes.push_back(CirclePath(31, 50, 50, 10, 0));
    const HmiPathMesh at_limit = BuildPathMesh(path);
    EXPECT_TRUE(at_limit.valid);
    // The ring has curves, so the expected area comes from the flattened outlines rather than from
    // the circle's radius.
    EXPECT_NEAR(MeshArea(at_limit), hmi::PolygonArea(at_limit.vertices) - hmi::PolygonArea(at_limit.holes[0]), 0.01);

    // One more hole point makes 4097, which refuses the fill but still returns both rings in full.
    path.holes[0] = CirclePath(32, 50, 50, 10, 0);
    const HmiPathMesh over = BuildPathMesh(path);
    EXPECT_FALSE(over.valid);
    EXPECT_EQ(over.vertices.size() + over.holes[0].size(), 4097u);
}

}  // namespace
