#pragma once

#include <vector>

#include "display/geometry/triangulate.h"
#include "model/records/custom_path.h"

namespace hmi {

using PathRing = std::vector<HmiPathPoint>;

// Whether a closed ring is a simple polygon: no edge shorter than 1e-3 percent, no spike, a
// non-vanishing area and no two non-adjacent edges in contact. An open ring is never simple.
bool PathRingIsSimple(const PathRing& ring, bool closed);

// Even-odd inside test; an empty ring contains nothing.
bool PointInPolygon(HmiPathPoint point, const PathRing& ring);

// Absolute shoelace area, computed in double; an empty ring has none.
double PolygonArea(const PathRing& ring);

void AppendRingAsDoubles(std::vector<TriangulatorRing>& rings, const PathRing& ring);

}  // namespace hmi
