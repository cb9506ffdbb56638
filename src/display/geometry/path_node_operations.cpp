/*
 * Edits the nodes of a custom path in place while keeping its points and curves in step: curve i
 * belongs to the segment that starts at point i, so inserting or erasing a point does the same in
 * a non-empty curve list. InsertPathNodeNear only finds the segment and parameter and leaves the
 * edit to InsertPathNode. PlaceNewPathHole works by trial, building the mesh of a copy for each
 * spot until one is valid.
 */
#include "display/geometry/path_node_operations.h"

#include <algorithm>
#include <cmath>

#include "display/geometry/path_mesh.h"

namespace hmi {
namespace {

float ClampToBox(float v) { return std::clamp(v, 0.0f, 100.0f); }

// Needs at least one point: on an empty open path the unsigned subtraction would wrap.
std::size_t SegmentCount(const HmiCustomPath& path) {
    return path.closed ? path.points.size() : path.points.size() - 1;
}

void ShiftControlPoint(float& x, float& y, float dx, float dy) {
    x = ClampToBox(x + dx);
    y = ClampToBox(y + dy);
}

}  // namespace

bool MovePathNode(HmiCustomPath& path, int node, HmiPathPoint p) {
    if (!path.IsValid() || node < 0 || static_cast<std::size_t>(node) >= path.points.size()) return false;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    const HmiPathPoint target{ClampToBox(p.x), ClampToBox(p.y)};
    const std::size_t i = static_cast<std::size_t>(node);
    const std::size_t n = path.points.size();
    // Compared after clamping, so dragging a node at x = 100 further right reports no move.
    if (path.points[i] == target) return false;
    const float dx = target.x - path.points[i].x;
    const float dy = target.y - path.points[i].y;
    // The curve that leaves the node has its first control point beside it, the one that arrives
    // its second. Each is clamped on its own, so near the border it may shift less than the node.
    if (path.IsSegmentCurved(i)) ShiftControlPoint(path.curves[i].x1, path.curves[i].y1, dx, dy);
    const std::size_t before = (i + n - 1) % n;
    // The first node of an open path has no segment before it, though `before` wraps to the last
    // index.
    if ((i > 0 || path.closed) && path.IsSegmentCurved(before))
        ShiftControlPoint(path.curves[before].x2, path.curves[before].y2, dx, dy);
    path.points[i] = target;
    return true;
}

int InsertPathNode(HmiCustomPath& path, int segment, float t) {
    if (!path.IsValid() || path.points.size() >= HmiCustomPath::kMaxPoints || segment < 0) return -1;
    const std::size_t s = static_cast<std::size_t>(segment);
    if (s >= SegmentCount(path) || !std::isfinite(t) || t <= 1e-4f || t >= 0.9999f) return -1;
    // Taken before the curve is rewritten below, as it reads the same control points.
    const HmiPathPoint node = EvaluatePathSegment(path, s, t);
    if (path.IsSegmentCurved(s)) {
        HmiPathCurve& curve = path.curves[s];
        const HmiPathPoint p0 = path.points[s];
        const HmiPathPoint p1{curve.x1, curve.y1};
        const HmiPathPoint p2{curve.x2, curve.y2};
        const HmiPathPoint p3 = path.points[(s + 1) % path.points.size()];
        // De Casteljau's split: the first half runs p0, p01, p012, node and the second node, p123,
        // p23, p3. With x values 0, 30, 60, 90 and t = 0.5, the first half gets controls 15 and
        // 30, the second 60 and 75, and the node is at 45.
        const HmiPathPoint p01 = PointBetween(p0, p1, t);
        const HmiPathPoint p12 = PointBetween(p1, p2, t);
        const HmiPathPoint p23 = PointBetween(p2, p3, t);
        const HmiPathPoint p012 = PointBetween(p01, p12, t);
        const HmiPathPoint p123 = PointBetween(p12, p23, t);
        // Written before the insert, which may reallocate the list and leave `curve` dangling.
        curve = {true, p01.x, p01.y, p012.x, p012.y};
        path.curves.insert(path.curves.begin() + static_cast<std::ptrdiff_t>(s + 1),
                           HmiPathCurve{true, p123.x, p123.y, p23.x, p23.y});
    } else if (!path.curves.empty()) {
        // A straight segment still needs an entry here, or the curves after it would belong to the
        // wrong segments.
        path.curves.insert(path.curves.begin() + static_cast<std::ptrdiff_t>(s + 1), HmiPathCurve{});
    }
    path.points.insert(path.points.begin() + static_cast<std::ptrdiff_t>(s + 1), node);
    return segment + 1;
}

int InsertPathNodeNear(HmiCustomPath& path, HmiPathPoint p) {
    if (!path.IsValid() || path.points.size() >= HmiCustomPath::kMaxPoints) return -1;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return -1;
    float best = 1e30f;
    std::size_t best_segment = 0;
    float best_t = 0.0f;
    for (std::size_t s = 0; s < SegmentCount(path); ++s) {
        // A curve is searched as 64 chords; a straight segment is its own single chord.
        const int pieces = path.IsSegmentCurved(s) ? 64 : 1;
        for (int j = 0; j < pieces; ++j) {
            const HmiPathPoint a = EvaluatePathSegment(path, s, static_cast<float>(j) / static_cast<float>(pieces));
            const HmiPathPoint b = EvaluatePathSegment(path, s, static_cast<float>(j + 1) / static_cast<float>(pieces));
            const float abx = b.x - a.x;
            const float aby = b.y - a.y;
            const float length2 = abx * abx + aby * aby;
            const float k =
                length2 < 1e-8f ? 0.0f : std::clamp((abx * (p.x - a.x) + aby * (p.y - a.y)) / length2, 0.0f, 1.0f);
            const HmiPathPoint q{a.x + k * abx, a.y + k * aby};
            const float distance2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
            if (distance2 < best) {
                best = distance2;
                best_segment = s;
                const float from_a2 = (q.x - a.x) * (q.x - a.x) + (q.y - a.y) * (q.y - a.y);
                const float f = length2 > 1e-8f ? std::sqrt(from_a2 / length2) : 0.0f;
                // Chord and fraction give the segment's parameter: halfway along chord 16 of 64 is
                // 16.5 / 64, about 0.258.
                best_t = (static_cast<float>(j) + f) / static_cast<float>(pieces);
            }
        }
    }
    return InsertPathNode(path, static_cast<int>(best_segment), best_t);
}

bool RemovePathNode(HmiCustomPath& path, int node) {
    if (!path.IsValid() || node < 0) return false;
    const std::size_t i = static_cast<std::size_t>(node);
    const std::size_t n = path.points.size();
    const std::size_t minimum = path.closed ? 3 : 2;
    if (i >= n || n <= minimum) return false;
    if (!path.curves.empty()) {
        // Done before the erase shifts the indices. Removing node 2 of 5 resets curve 1, which now
        // spans nodes 1 to 3, and curves 3 and 4 become 2 and 3.
        path.curves[(i + n - 1) % n] = HmiPathCurve{};
        path.curves.erase(path.curves.begin() + static_cast<std::ptrdiff_t>(i));
    }
    path.points.erase(path.points.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

bool PlaceNewPathHole(HmiCustomPath& path) {
    if (!path.closed || path.holes.size() >= HmiCustomPath::kMaxHoles) return false;
    for (int y = 20; y <= 80; y += 10) {
        for (int x = 20; x <= 80; x += 10) {
            // The trial is made on a copy, so a refused spot leaves nothing behind in `path`.
            HmiCustomPath candidate = path;
            HmiCustomPath hole;
            const auto fx = static_cast<float>(x);
            const auto fy = static_cast<float>(y);
            // A square 8 units wide around the spot: the first one tried spans 16 to 24 both ways.
            hole.points = {{fx - 4, fy - 4}, {fx + 4, fy - 4}, {fx + 4, fy + 4}, {fx - 4, fy + 4}};
            hole.closed = true;
            candidate.holes.push_back(std::move(hole));
            if (BuildPathMesh(candidate).valid) {
                path = std::move(candidate);
                return true;
            }
        }
    }
    return false;
}

}  // namespace hmi
