#pragma once

#include <cstdint>
#include <vector>

#include "display/geometry/polygon_tests.h"
#include "model/records/custom_path.h"

// The fill mesh of one custom path, in the path's own percent units.
// - An invalid path gives an empty mesh.
// - A valid path always has its outline and hole polylines, so a refused fill can still be stroked.
// - valid without holes: the outline is a simple polygon and `indices` is empty; the caller fills
//   the outline itself.
// - valid with holes: `indices` is a triangle list into `vertices` followed by each hole in order,
//   proven to cover the outer area minus the holes.
// - `indices` may be filled while `valid` is false (the area proof failed): test `valid`.
struct HmiPathMesh {
    std::vector<HmiPathPoint> vertices;
    std::vector<std::vector<HmiPathPoint>> holes;
    std::vector<std::uint32_t> indices;
    bool valid = false;
};

namespace hmi {

// The point a fraction `t` of the way from `a` to `b`.
inline HmiPathPoint PointBetween(HmiPathPoint a, HmiPathPoint b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Curved segments are sampled at this many steps, straight ones at one.
inline constexpr int kPathCurveSteps = 32;
// Outline and holes together, after flattening: a 128-point ring with every segment curved.
inline constexpr std::size_t kPathMeshMaxPoints = 4096;

// The polyline of the path's own points and curves (holes are flattened one by one); a closed
// ring never repeats its first point. Empty for an invalid path.
PathRing FlattenPathRing(const HmiCustomPath& path);

// The point at t (0..1) on segment i (from point i to the next, wrapping): a cubic Bezier when the
// segment is curved, else the straight line. Does not validate its arguments.
HmiPathPoint EvaluatePathSegment(const HmiCustomPath& path, std::size_t segment, float t);

HmiPathMesh BuildPathMesh(const HmiCustomPath& path);

}  // namespace hmi
