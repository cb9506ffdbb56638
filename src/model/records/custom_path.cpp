/*
 * Validates and edits a widget outline and tests outlines for contact. Both editing methods refuse
 * an invalid path, so they can index points and curves without further checks, and they return
 * true only when something changed. The free functions work on bare points and ignore curves.
 */
#include "model/records/custom_path.h"

#include <algorithm>
#include <cmath>

namespace {

bool InBox(float v) { return std::isfinite(v) && v >= 0.0f && v <= 100.0f; }

bool PointInBox(float x, float y) { return InBox(x) && InBox(y); }

float Cross(float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; }

}  // namespace

bool HmiCustomPath::IsValid() const {
    if (holes.size() > kMaxHoles) return false;
    if (!holes.empty()) {
        if (!closed) return false;
        for (const HmiCustomPath& hole : holes) {
            // The test for nested holes comes before the recursive call, so the recursion ends one
            // level down.
            if (!hole.closed || !hole.holes.empty() || !hole.IsValid()) return false;
        }
    }
    const std::size_t minimum = closed ? 3 : 2;
    if (points.size() < minimum || points.size() > kMaxPoints) return false;
    for (const HmiPathPoint& p : points) {
        if (!PointInBox(p.x, p.y)) return false;
    }
    if (curves.empty()) return true;
    if (curves.size() != points.size()) return false;
    // Control points must lie in the box even for segments whose curve is switched off.
    return std::all_of(curves.begin(), curves.end(),
                       [](const HmiPathCurve& c) { return PointInBox(c.x1, c.y1) && PointInBox(c.x2, c.y2); });
}

bool HmiCustomPath::IsSegmentCurved(std::size_t segment) const {
    return segment < curves.size() && curves[segment].enabled;
}

bool HmiCustomPath::SetCurveHandle(int segment, int handle, HmiPathPoint p) {
    if (!IsValid() || segment < 0 || static_cast<std::size_t>(segment) >= curves.size()) return false;
    HmiPathCurve& curve = curves[static_cast<std::size_t>(segment)];
    if (!curve.enabled || (handle != 1 && handle != 2)) return false;
    // Clamping alone would let NaN through, and the path would no longer be valid.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    const float x = std::clamp(p.x, 0.0f, 100.0f);
    const float y = std::clamp(p.y, 0.0f, 100.0f);
    float& cx = handle == 1 ? curve.x1 : curve.x2;
    float& cy = handle == 1 ? curve.y1 : curve.y2;
    if (cx == x && cy == y) return false;
    cx = x;
    cy = y;
    return true;
}

bool HmiCustomPath::ToggleSegmentCurve(int segment, bool curved) {
    if (!IsValid() || segment < 0) return false;
    const std::size_t n = points.size();
    const std::size_t index = static_cast<std::size_t>(segment);
    // A closed path has one more segment, from the last point back to the first: 4 points give 4
    // segments closed and 3 open.
    const std::size_t segments = closed ? n : n - 1;
    if (index >= segments) return false;
    if (IsSegmentCurved(index) == curved) return false;
    // The list is either empty or as long as `points`, so the first curve creates records for
    // every point.
    if (curves.empty()) curves.assign(n, HmiPathCurve{});
    HmiPathCurve& curve = curves[index];
    curve.enabled = curved;
    if (curved) {
        const HmiPathPoint& a = points[index];
        const HmiPathPoint& b = points[(index + 1) % n];
        // Control points at one and two thirds keep the shape straight at first: from x 15 to 85
        // they lie near 38.3 and 61.7. Straightening leaves the old ones stored, but curving again
        // overwrites them.
        curve.x1 = a.x + (b.x - a.x) * 0.33333334f;
        curve.y1 = a.y + (b.y - a.y) * 0.33333334f;
        curve.x2 = a.x + (b.x - a.x) * 0.6666667f;
        curve.y2 = a.y + (b.y - a.y) * 0.6666667f;
    }
    return true;
}

bool SegmentsTouch(const HmiPathPoint& p1, const HmiPathPoint& p2, const HmiPathPoint& q1, const HmiPathPoint& q2) {
    constexpr float kEpsilon = 1e-5f;
    // The bounding boxes must meet first. Collinear segments such as (0,0)-(10,0) and
    // (20,0)-(30,0) give zero products below and would otherwise count as touching.
    if (std::max(p1.x, p2.x) + kEpsilon < std::min(q1.x, q2.x) ||
        std::min(p1.x, p2.x) > std::max(q1.x, q2.x) + kEpsilon ||
        std::max(p1.y, p2.y) + kEpsilon < std::min(q1.y, q2.y) ||
        std::min(p1.y, p2.y) > std::max(q1.y, q2.y) + kEpsilon) {
        return false;
    }
    const float px = p2.x - p1.x;
    const float py = p2.y - p1.y;
    const float qx = q2.x - q1.x;
    const float qy = q2.y - q1.y;
    // A negative product means the ends of one segment lie on opposite sides of the other. For
    // (0,0)-(10,10) and (0,10)-(10,0) both products are -100 * 100, so they cross.
    const float side_p = Cross(px, py, q2.x - p1.x, q2.y - p1.y) * Cross(px, py, q1.x - p1.x, q1.y - p1.y);
    const float side_q = Cross(qx, qy, p1.x - q1.x, p1.y - q1.y) * Cross(qx, qy, p2.x - q1.x, p2.y - q1.y);
    return side_p <= kEpsilon && side_q <= kEpsilon;
}

// Compares every pair of edges, so the cost grows with the product of the sizes. A loop lying
// wholly inside the other also gives true, as does an empty one.
bool PolygonEdgesDisjoint(const std::vector<HmiPathPoint>& a, const std::vector<HmiPathPoint>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        const HmiPathPoint& p1 = a[i];
        const HmiPathPoint& p2 = a[(i + 1) % a.size()];
        for (std::size_t j = 0; j < b.size(); ++j) {
            if (SegmentsTouch(p1, p2, b[j], b[(j + 1) % b.size()])) return false;
        }
    }
    return true;
}
