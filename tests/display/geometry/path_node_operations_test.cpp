/*
 * Tests in-place editing of a path's nodes: inserting at a segment position or near a point,
 * removing, moving, and placing a hole. A small path is built, edited once or more, and its points
 * and curve records compared with values worked out by hand or with a copy taken earlier. Record i
 * describes the segment from point i to the next one, so an edit that shifts points has to shift
 * the records with them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/geometry/path_mesh.h"
#include "display/geometry/path_node_operations.h"
#include "display/geometry/path_test_shapes.h"

namespace {

using namespace hmi;

void ExpectNear(HmiPathPoint actual, HmiPathPoint expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(InsertPathNode, RefusesOutsideTheSegmentAndAtTheNodeLimit) {
    const HmiCustomPath open = PathOf({{0, 0}, {50, 0}, {50, 50}}, false);
    struct Case {
        const char* name;
        HmiCustomPath path;
        int segment;
        float t;
    };
    // 0.0001 and 0.9999 lie inside 0 to 1, so these rows show that the refusal has a margin around
    // both end nodes.
    const Case cases[] = {
        {"t at the start", open, 0, 0.0001f},
        {"t at the end", open, 0, 0.9999f},
        {"t not finite", open, 0, std::numeric_limits<float>::quiet_NaN()},
        {"negative segment", open, -1, 0.5f},
        {"closing segment of an open path", open, 2, 0.5f},
        {"128 nodes", CirclePath(128, 50, 50, 40, 0), 0, 0.5f},
        {"invalid path", PathOf({{0, 0}, {50, 0}, {50, 150}}), 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HmiCustomPath path = c.path;
        EXPECT_EQ(InsertPathNode(path, c.segment, c.t), -1);
        // A refusal must leave the path exactly as it was, not half edited.
        EXPECT_EQ(path, c.path);
    }
}

TEST(InsertPathNode, StraightSplitAddsAStraightRecordOnlyWhenThePathHasRecords) {
    HmiCustomPath plain = PathOf({{0, 0}, {50, 0}, {50, 50}}, false);
    // The result is the index of the new node: segment 1 runs from point 1 to point 2, so its
    // middle (50, 25) becomes point 2.
    EXPECT_EQ(InsertPathNode(plain, 1, 0.5f), 2);
    EXPECT_EQ(plain.points, (std::vector<HmiPathPoint>{{0, 0}, {50, 0}, {50, 25}, {50, 50}}));
    EXPECT_TRUE(plain.curves.empty());

    HmiCustomPath with_records = SquarePath(0, 0, 40, 40);
    with_records.ToggleSegmentCurve(0, true);
    // Segment 3 closes the square from (0, 40) to (0, 0), so the new node goes to the end as point
    // 4. A quarter of the way up gives y = 40 - 0.25 * 40 = 30.
    EXPECT_EQ(InsertPathNode(with_records, 3, 0.25f), 4);
    ASSERT_EQ(with_records.curves.size(), 5u);
    EXPECT_EQ(with_records.curves[4], HmiPathCurve{});
    ExpectNear(with_records.points[4], {0, 30}, 1e-5f);
}

TEST(InsertPathNode, CurvedSplitKeepsTheShape) {
    HmiCustomPath path = PathOf({{10, 80}, {90, 80}, {50, 10}});
    path.curves = {{true, 20, 10, 80, 20}, {}, {}};
    const HmiCustomPath before = path;
    const float t = 0.3f;
    ASSERT_EQ(InsertPathNode(path, 0, t), 1);
    ASSERT_TRUE(path.IsSegmentCurved(0) && path.IsSegmentCurved(1));
    for (float u : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        // The halves must match the old curve in position and in parameter. For t = 0.3 and u =
        // 0.5 the first half is compared at 0.15 and the second at 0.3 + 0.5 * 0.7 = 0.65.
        ExpectNear(EvaluatePathSegment(path, 0, u), EvaluatePathSegment(before, 0, u * t), 1e-4f);
        ExpectNear(EvaluatePathSegment(path, 1, u), EvaluatePathSegment(before, 0, t + u * (1 - t)), 1e-4f);
    }
}

TEST(InsertPathNodeNear, InsertsOnTheNearestSegmentButNotOnANode) {
    HmiCustomPath path = SquarePath(10, 10, 90, 90);
    // The closest edge is the one at y 90, segment 2, so the new node becomes point 3 and lands on
    // the edge, not at the given point.
    EXPECT_EQ(InsertPathNodeNear(path, {50, 88}), 3);
    ExpectNear(path.points[3], {50, 90}, 1e-4f);

    HmiCustomPath curved = SquarePath(10, 10, 90, 90);
    curved.curves = {{true, 30, 0, 70, 0}, {}, {}, {}};
    const HmiPathPoint on_curve = EvaluatePathSegment(curved, 0, 0.4f);
    EXPECT_EQ(InsertPathNodeNear(curved, on_curve), 1);
    ExpectNear(curved.points[1], on_curve, 0.01f);

    HmiCustomPath unchanged = SquarePath(10, 10, 90, 90);
    // (5, 5) lies diagonally outside the corner (10, 10), so the nearest place on the outline is
    // an existing node.
    EXPECT_EQ(InsertPathNodeNear(unchanged, {5, 5}), -1);
    EXPECT_EQ(InsertPathNodeNear(unchanged, {std::numeric_limits<float>::infinity(), 5}), -1);
    EXPECT_EQ(unchanged, SquarePath(10, 10, 90, 90));
}

TEST(RemovePathNode, KeepsTheMinimumAndStraightensTheMergedSegment) {
    HmiCustomPath triangle = PathOf({{0, 0}, {50, 0}, {0, 50}});
    // A closed path keeps at least three nodes and an open one at least two.
    EXPECT_FALSE(RemovePathNode(triangle, 1));
    HmiCustomPath line = PathOf({{0, 0}, {50, 0}}, false);
    EXPECT_FALSE(RemovePathNode(line, 0));
    HmiCustomPath square = SquarePath(0, 0, 50, 50);
    EXPECT_FALSE(RemovePathNode(square, 4));
    EXPECT_FALSE(RemovePathNode(square, -1));

    HmiCustomPath curved = SquarePath(0, 0, 50, 50);
    curved.curves = {{true, 10, -0.0f, 40, 0}, {true, 60, 10, 60, 40}, {true, 40, 60, 10, 60}, {}};
    // Segments 0 and 1 merge into one straight segment at index 0, and the curve of old segment 2
    // moves down to index 1.
    ASSERT_TRUE(RemovePathNode(curved, 1));
    EXPECT_EQ(curved.points, (std::vector<HmiPathPoint>{{0, 0}, {50, 50}, {0, 50}}));
    ASSERT_EQ(curved.curves.size(), 3u);
    EXPECT_EQ(curved.curves[0], HmiPathCurve{});
    EXPECT_TRUE(curved.curves[1].enabled);
}

TEST(MovePathNode, ClampsToTheBoxAndCarriesTheNeighbouringControlPoints) {
    HmiCustomPath path = SquarePath(10, 10, 90, 90);
    path.curves = {{true, 30, 5, 70, 5}, {}, {}, {true, 5, 70, 5, 30}};
    // The x of -20 is clamped to 0, so the handles follow the 10 units the node really moved, not
    // the 30 asked for.
    ASSERT_TRUE(MovePathNode(path, 0, {-20, 4}));
    EXPECT_EQ(path.points[0], (HmiPathPoint{0, 4}));
    // The node moved by (-10, -6): both handles by the same offset, clamped to the box.
    EXPECT_EQ(path.curves[0].x1, 20.0f);
    // The handle's y goes from 5 to -1 and is clamped to 0. The closing segment's second handle
    // goes from (5, 30) to (-5, 24) and becomes (0, 24).
    EXPECT_EQ(path.curves[0].y1, 0.0f);
    EXPECT_EQ(path.curves[3].x2, 0.0f);
    EXPECT_EQ(path.curves[3].y2, 24.0f);
    // The node is already there, and a move that changes nothing reports false.
    EXPECT_FALSE(MovePathNode(path, 0, {0, 4}));
    EXPECT_FALSE(MovePathNode(path, 4, {1, 1}));
    EXPECT_FALSE(MovePathNode(path, 1, {std::numeric_limits<float>::quiet_NaN(), 1}));

    // The first node of an open path has no segment before it.
    path.closed = false;
    // The record of the closing segment stays in the list after the path is opened, and moving
    // node 0 must no longer touch it.
    const HmiPathCurve last = path.curves[3];
    ASSERT_TRUE(MovePathNode(path, 0, {10, 10}));
    EXPECT_EQ(path.curves[3], last);
}

TEST(PlaceNewPathHole, TakesTheFirstFreeSpotOfTheGrid) {
    HmiCustomPath path;
    ASSERT_TRUE(PlaceNewPathHole(path));
    ASSERT_EQ(path.holes.size(), 1u);
    // The default outline's top edge is at y 20, so the first row fails; (20, 30) is free.
    EXPECT_EQ(path.holes[0].points, (std::vector<HmiPathPoint>{{16, 26}, {24, 26}, {24, 34}, {16, 34}}));
    EXPECT_TRUE(BuildPathMesh(path).valid);
    ASSERT_TRUE(PlaceNewPathHole(path));
    // The next hole is centred at (30, 30), ten units to the right, which leaves a gap of 2
    // between the two squares of side 8.
    EXPECT_EQ(path.holes[1].points[0], (HmiPathPoint{26, 26}));

    // The triangle is too small for a square of side 8, and the second path is open.
    for (HmiCustomPath refused : {PathOf({{0, 0}, {5, 0}, {0, 5}}), PathOf({{0, 0}, {100, 0}, {100, 100}}, false)}) {
        const HmiCustomPath before = refused;
        EXPECT_FALSE(PlaceNewPathHole(refused));
        EXPECT_EQ(refused, before);
    }
}

}  // namespace
