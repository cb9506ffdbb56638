/*
 * Exercises custom paths: lists of points with coordinates from 0 to 100, optional curves for
 * their segments, and holes that are paths themselves. A table states which shapes are valid, then
 * the curve tests switch segments between straight and bent and move their control points. Those
 * editing calls return false both for refused input and for a call that would change nothing. The
 * last test covers the free function that tells whether the edges of two loops stay clear of each
 * other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/records/custom_path.h"

namespace {

// The corners run around the square without repeating the first, and the closed flag keeps its
// default, so the result can serve as a hole.
HmiCustomPath Square(float x0, float y0, float size) {
    HmiCustomPath p;
    p.points = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    return p;
}

struct PathCase {
    const char* what;
    std::function<void(HmiCustomPath&)> change;
    bool valid;
};

TEST(CustomPathValidity, Rules) {
    // An open path gets by with 2 points while a closed one needs more; 128 points and 8 holes are
    // still accepted, 129 and 9 are not.
    const std::vector<PathCase> cases = {
        {"default L shape", [](HmiCustomPath&) {}, true},
        {"open path of 2 points",
         [](HmiCustomPath& p) {
             p.closed = false;
             p.points.resize(2);
         },
         true},
        {"closed path of 2 points", [](HmiCustomPath& p) { p.points.resize(2); }, false},
        {"open path of 1 point",
         [](HmiCustomPath& p) {
             p.closed = false;
             p.points.resize(1);
         },
         false},
        {"128 points",
         [](HmiCustomPath& p) {
             // All points coincide, so validity does not demand distinct points.
             p.points.assign(128, {50, 50});
         },
         true},
        {"129 points",
         [](HmiCustomPath& p) {
             p.points.assign(129, {50, 50});
         },
         false},
        {"corners (0,0) and (100,100)",
         [](HmiCustomPath& p) {
             // Both ends of the coordinate range belong to it.
             p.points[0] = {0, 0};
             p.points[1] = {100, 100};
         },
         true},
        {"x 100.001",
         [](HmiCustomPath& p) {
             // Just past the bound and still refused: the check has no tolerance.
             p.points[0] = {100.001f, 50};
         },
         false},
        {"negative y",
         [](HmiCustomPath& p) {
             p.points[0] = {10, -0.5f};
         },
         false},
        {"NaN coordinate", [](HmiCustomPath& p) { p.points[0].x = std::nanf(""); }, false},
        {"infinite coordinate", [](HmiCustomPath& p) { p.points[0].y = INFINITY; }, false},
        {"one curve per point", [](HmiCustomPath& p) { p.curves.assign(p.points.size(), {}); }, true},
        {"fewer curves than points", [](HmiCustomPath& p) { p.curves.assign(p.points.size() - 1, {}); }, false},
        {"disabled curve with control point outside",
         [](HmiCustomPath& p) {
             p.curves.assign(p.points.size(), {});
             // The range applies to control points even though nothing here switches the curve on.
             p.curves[2].x1 = 150;
         },
         false},
        {"8 holes", [](HmiCustomPath& p) { p.holes.assign(8, Square(40, 40, 5)); }, true},
        {"9 holes", [](HmiCustomPath& p) { p.holes.assign(9, Square(40, 40, 5)); }, false},
        {"open path with a hole",
         [](HmiCustomPath& p) {
             p.closed = false;
             p.holes.push_back(Square(40, 40, 5));
         },
         false},
        {"open hole",
         [](HmiCustomPath& p) {
             p.holes.push_back(Square(40, 40, 5));
             // The outer path stays closed, so only the hole itself can be the cause.
             p.holes[0].closed = false;
         },
         false},
        {"hole with a hole",
         [](HmiCustomPath& p) {
             // The inner square, 35 to 40, lies well within 30 to 50, so the refusal is about
             // nesting and not about position.
             HmiCustomPath hole = Square(30, 30, 20);
             hole.holes.push_back(Square(35, 35, 5));
             p.holes.push_back(hole);
         },
         false},
        {"invalid hole point",
         [](HmiCustomPath& p) {
             p.holes.push_back(Square(40, 40, 5));
             p.holes[0].points[0].x = 101;
         },
         false},
    };
    for (const PathCase& c : cases) {
        // Each case starts from a fresh default path, so changes do not add up.
        HmiCustomPath path;
        c.change(path);
        EXPECT_EQ(path.IsValid(), c.valid) << c.what;
    }
}

TEST(CustomPathCurves, ToggleMakesAStraightCurveThenRefusesTheSameState) {
    HmiCustomPath path;
    path.points = {{10, 10}, {40, 70}, {80, 10}};
    // The control points are placed at one and two thirds of the segment, so the shape does not
    // move at first. From (10,10) to (40,70) that gives (20,30) and (30,50).
    ASSERT_TRUE(path.ToggleSegmentCurve(0, true));
    // Bending one segment creates an entry for each point, which the validity rule requires.
    ASSERT_EQ(path.curves.size(), 3u);
    EXPECT_TRUE(path.curves[0].enabled);
    EXPECT_FLOAT_EQ(path.curves[0].x1, 20);
    EXPECT_FLOAT_EQ(path.curves[0].y1, 30);
    EXPECT_FLOAT_EQ(path.curves[0].x2, 30);
    EXPECT_FLOAT_EQ(path.curves[0].y2, 50);
    EXPECT_FALSE(path.curves[1].enabled);
    // False here means that nothing changed, not that the segment is invalid.
    EXPECT_FALSE(path.ToggleSegmentCurve(0, true));

    // Switching off keeps the control points.
    path.curves[0].x1 = 25;
    ASSERT_TRUE(path.ToggleSegmentCurve(0, false));
    // The moved handle survives, so switching the curve on again need not start from a straight
    // line.
    EXPECT_EQ(path.curves[0].x1, 25);
    EXPECT_FALSE(path.IsSegmentCurved(0));
}

TEST(CustomPathCurves, ClosingSegmentExistsOnlyOnClosedPaths) {
    HmiCustomPath closed;
    // Segment i starts at point i, so the last index is the closing segment. Its first control
    // point lies a third of the way from y 80 to y 20, at 60.
    const int last = static_cast<int>(closed.points.size()) - 1;
    EXPECT_TRUE(closed.ToggleSegmentCurve(last, true));
    EXPECT_TRUE(closed.IsSegmentCurved(static_cast<std::size_t>(last)));
    // Closing segment bends from the last point back to the first.
    EXPECT_FLOAT_EQ(closed.curves[last].y1, 80 + (20 - 80) * 0.33333334f);

    HmiCustomPath open;
    open.closed = false;
    EXPECT_FALSE(open.ToggleSegmentCurve(last, true));
    // A refused call must not even create the list of curves.
    EXPECT_TRUE(open.curves.empty());
    EXPECT_FALSE(open.ToggleSegmentCurve(-1, true));
    HmiCustomPath invalid;
    // A coordinate out of range makes the whole path invalid, and an invalid path is not edited.
    invalid.points[0].x = 200;
    EXPECT_FALSE(invalid.ToggleSegmentCurve(0, true));
}

TEST(CustomPathCurves, SetCurveHandleClampsAndReportsNoChange) {
    HmiCustomPath path;
    ASSERT_TRUE(path.ToggleSegmentCurve(1, true));
    // (120,-5) is clamped to (100,0) rather than refused.
    EXPECT_TRUE(path.SetCurveHandle(1, 2, {120, -5}));
    EXPECT_EQ(path.curves[1].x2, 100);
    EXPECT_EQ(path.curves[1].y2, 0);
    // The comparison uses the clamped position, which is already stored, so the same drag reports
    // no change.
    EXPECT_FALSE(path.SetCurveHandle(1, 2, {120, -5}));
    EXPECT_TRUE(path.SetCurveHandle(1, 1, {50, 50}));
    EXPECT_EQ(path.curves[1].x1, 50);

    EXPECT_FALSE(path.SetCurveHandle(1, 3, {10, 10})) << "handle must be 1 or 2";
    EXPECT_FALSE(path.SetCurveHandle(0, 1, {10, 10})) << "segment 0 is straight";
    EXPECT_FALSE(path.SetCurveHandle(6, 1, {10, 10}));
    // NaN cannot be clamped into the range, so it is refused and the earlier handle position
    // stays.
    EXPECT_FALSE(path.SetCurveHandle(1, 1, {std::nanf(""), 10}));
    EXPECT_EQ(path.curves[1].x1, 50);
}

TEST(PolygonEdgesDisjoint, TouchingAndSeparatedLoops) {
    // Covers 10 to 20 on both axes; the other squares are placed relative to it.
    const auto a = Square(10, 10, 10).points;
    // A single common point, (20,20), already counts as contact.
    EXPECT_FALSE(PolygonEdgesDisjoint(a, Square(20, 20, 10).points)) << "shared corner";
    // A gap of 0.01 is enough to count as separate.
    EXPECT_TRUE(PolygonEdgesDisjoint(a, Square(20.01f, 10, 10).points));
    EXPECT_FALSE(PolygonEdgesDisjoint(a, Square(15, 15, 10).points)) << "crossing edges";
    // The other square's left edge runs along x = 20 from y 12 to 17, on top of this one's right
    // edge.
    EXPECT_FALSE(PolygonEdgesDisjoint(a, Square(20, 12, 5).points)) << "collinear overlap";
    // Only edges are compared, so a true result does not say whether one loop lies inside the
    // other.
    EXPECT_TRUE(PolygonEdgesDisjoint(a, Square(12, 12, 2).points)) << "inside without contact";
    // An empty loop has no edges that could touch, whichever side it is on.
    EXPECT_TRUE(PolygonEdgesDisjoint({}, a));
    EXPECT_TRUE(PolygonEdgesDisjoint(a, {}));
}

}  // namespace
