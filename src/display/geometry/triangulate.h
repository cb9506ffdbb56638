#pragma once

#include <cstdint>
#include <vector>

namespace hmi {

struct TriangulatorPoint {
    double x = 0.0;
    double y = 0.0;
};

// Ring 0 is the outer boundary, every further ring a hole; a ring is not closed by repeating its
// first point (a repeated closing point is tolerated).
using TriangulatorRing = std::vector<TriangulatorPoint>;

// Ear clipping with hole bridges, and a grid index of the nodes above 80 points. Returns three
// indices per triangle into the concatenation of all rings in input order; empty when nothing
// could be cut.
// Judges nothing: degenerate input gives fewer triangles, which the caller's area proof detects.
std::vector<std::uint32_t> Triangulate(const std::vector<TriangulatorRing>& rings);

}  // namespace hmi
