/*
 * Turns a custom path into polylines and, when it has holes, into a triangle list. BuildPathMesh
 * flattens the outline and holes first, then tests them from cheap to costly, and returns at the
 * first refusal with the polylines kept and `valid` still false. Triangles are accepted only after
 * their summed area matches the outline's area less that of the holes.
 */
#include "display/geometry/path_mesh.h"

#include <algorithm>
#include <cmath>

#include "display/geometry/triangulate.h"

namespace hmi {
namespace {

// Repeated interpolation between the four control points (de Casteljau), the same construction
// that InsertPathNode uses to split a curve.
HmiPathPoint CubicPoint(HmiPathPoint p0, HmiPathPoint p1, HmiPathPoint p2, HmiPathPoint p3, float t) {
    const HmiPathPoint a = PointBetween(p0, p1, t);
    const HmiPathPoint b = PointBetween(p1, p2, t);
    const HmiPathPoint c = PointBetween(p2, p3, t);
    return PointBetween(PointBetween(a, b, t), PointBetween(b, c, t), t);
}

// Expects a simple outline and the holes before h already accepted. Once no edges meet, a hole
// lies wholly inside or outside another ring, so testing its first point decides for all of it.
// The simplicity test comes first because it also rules out an empty ring, on which front() would
// be undefined.
bool HoleIsPlaceable(const HmiPathMesh& mesh, std::size_t h) {
    const PathRing& hole = mesh.holes[h];
    if (!PathRingIsSimple(hole, true)) return false;
    if (!PointInPolygon(hole.front(), mesh.vertices)) return false;
    if (!PolygonEdgesDisjoint(hole, mesh.vertices)) return false;
    for (std::size_t j = 0; j < h; ++j) {
        const PathRing& earlier = mesh.holes[j];
        if (!PolygonEdgesDisjoint(hole, earlier)) return false;
        // Asked both ways, since either hole could enclose the other.
        if (PointInPolygon(hole.front(), earlier) || PointInPolygon(earlier.front(), hole)) return false;
    }
    return true;
}

// The triangles cover exactly the outer area minus the holes.
bool AreaProofHolds(const HmiPathMesh& mesh) {
    if (mesh.indices.empty() || mesh.indices.size() % 3 != 0) return false;
    std::vector<HmiPathPoint> combined = mesh.vertices;
    double expected = PolygonArea(mesh.vertices);
    for (const PathRing& hole : mesh.holes) {
        // Appended in the order the rings were given to Triangulate, so that the indices mean the
        // same points here.
        combined.insert(combined.end(), hole.begin(), hole.end());
        expected -= PolygonArea(hole);
    }
    double covered = 0.0;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        const std::uint32_t i0 = mesh.indices[t];
        const std::uint32_t i1 = mesh.indices[t + 1];
        const std::uint32_t i2 = mesh.indices[t + 2];
        if (i0 >= combined.size() || i1 >= combined.size() || i2 >= combined.size()) return false;
        const HmiPathPoint& a = combined[i0];
        const HmiPathPoint& b = combined[i1];
        const HmiPathPoint& c = combined[i2];
        const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        covered += std::abs(cross) * 0.5;
    }
    // The tolerance grows with the area but not below 0.001: an expected area of 5000 allows 0.05,
    // one of 50 allows 0.001.
    return expected > 1e-4 && std::abs(covered - expected) <= std::max(expected * 1e-5, 0.001);
}

}  // namespace

HmiPathPoint EvaluatePathSegment(const HmiCustomPath& path, std::size_t segment, float t) {
    const HmiPathPoint& from = path.points[segment];
    const HmiPathPoint& to = path.points[(segment + 1) % path.points.size()];
    if (!path.IsSegmentCurved(segment)) return PointBetween(from, to, t);
    const HmiPathCurve& curve = path.curves[segment];
    return CubicPoint(from, {curve.x1, curve.y1}, {curve.x2, curve.y2}, to, t);
}

PathRing FlattenPathRing(const HmiCustomPath& path) {
    PathRing ring;
    if (!path.IsValid()) return ring;
    const std::size_t n = path.points.size();
    const std::size_t segments = path.closed ? n : n - 1;
    ring.reserve(n + segments * (kPathCurveSteps - 1));
    ring.push_back(path.points[0]);
    for (std::size_t i = 0; i < segments; ++i) {
        const int steps = path.IsSegmentCurved(i) ? kPathCurveSteps : 1;
        // The last step of a closed ring would land on the first point again, so it is left out: a
        // triangle gives 3 points with straight sides and 96 with curved ones.
        const int last_step = path.closed && i == segments - 1 ? steps - 1 : steps;
        for (int j = 1; j <= last_step; ++j) {
            ring.push_back(EvaluatePathSegment(path, i, static_cast<float>(j) / static_cast<float>(steps)));
        }
    }
    return ring;
}

HmiPathMesh BuildPathMesh(const HmiCustomPath& path) {
    HmiPathMesh mesh;
    if (!path.IsValid()) return mesh;
    mesh.vertices = FlattenPathRing(path);
    std::size_t total = mesh.vertices.size();
    for (const HmiCustomPath& hole : path.holes) {
        mesh.holes.push_back(FlattenPathRing(hole));
        total += mesh.holes.back().size();
    }
    if (!PathRingIsSimple(mesh.vertices, path.closed)) return mesh;
    if (mesh.holes.empty()) {
        mesh.valid = true;
        return mesh;
    }
    // The cap applies to paths with holes alone, as the others are not triangulated here.
    if (total > kPathMeshMaxPoints) return mesh;
    for (std::size_t h = 0; h < mesh.holes.size(); ++h) {
        if (!HoleIsPlaceable(mesh, h)) return mesh;
    }
    std::vector<TriangulatorRing> rings;
    rings.reserve(mesh.holes.size() + 1);
    // The outline goes first, which fixes the numbering: after a 4-point outline, the first hole
    // starts at index 4.
    AppendRingAsDoubles(rings, mesh.vertices);
    for (const PathRing& hole : mesh.holes) AppendRingAsDoubles(rings, hole);
    mesh.indices = Triangulate(rings);
    mesh.valid = AreaProofHolds(mesh);
    return mesh;
}

}  // namespace hmi
