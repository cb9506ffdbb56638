#pragma once

#include <cstddef>
#include <vector>

// A point in percent (0..100) of the widget box.
struct HmiPathPoint {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const HmiPathPoint&) const = default;
};

// The curve of one path segment: a cubic Bezier with two control points, in percent.
struct HmiPathCurve {
    bool enabled = false;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;

    bool operator==(const HmiPathCurve&) const = default;
};

// A widget's own outline: a polyline or polygon in percent of the widget box, with an optional
// curve per segment and up to eight holes. IsValid is the one validity rule of every reader,
// editor and renderer.
struct HmiCustomPath {
    static constexpr std::size_t kMaxPoints = 128;
    static constexpr std::size_t kMaxHoles = 8;

    std::vector<HmiPathPoint> points = {{15, 20}, {85, 20}, {85, 45}, {55, 45}, {55, 80}, {15, 80}};
    bool closed = true;
    // Empty, or exactly one record per point: entry i bends the segment from point i to the next.
    std::vector<HmiPathCurve> curves;
    // Inner contours of a closed path; each closed and without holes of its own.
    std::vector<HmiCustomPath> holes;

    bool IsValid() const;
    bool IsSegmentCurved(std::size_t segment) const;
    // Moves control point 1 or 2 of a curved segment, clamped to the box; true when it moved.
    bool SetCurveHandle(int segment, int handle, HmiPathPoint p);
    // Makes a segment curved (starting out as the straight line) or straight; true when changed.
    bool ToggleSegmentCurve(int segment, bool curved);

    bool operator==(const HmiCustomPath&) const = default;
};

// Whether segment a-b meets segment c-d: crossing, touching at an end point and collinear overlap
// all count. The tolerance bounds a product of two orientations, not a distance.
bool SegmentsTouch(const HmiPathPoint& a, const HmiPathPoint& b, const HmiPathPoint& c, const HmiPathPoint& d);

// True when no edge of closed loop a touches or crosses an edge of closed loop b; edges that only
// meet at an end point, and collinear overlapping edges, count as touching.
bool PolygonEdgesDisjoint(const std::vector<HmiPathPoint>& a, const std::vector<HmiPathPoint>& b);
