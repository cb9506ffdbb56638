/*
 * Tests and measures rings of points for the mesh builder. PathRingIsSimple rejects bad
 * coordinates, short edges, spikes and vanishing areas in one pass before it pays for the sweep
 * that looks for touching edges. The other functions work on a ring as given and do not check that
 * it is simple.
 */
#include "display/geometry/polygon_tests.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace hmi {
namespace {

// Whether two edges that are not neighbours on the ring meet. Edges are swept in order of their
// smallest x, so only pairs whose x ranges overlap (within the contact tolerance) are tested; the
// outcome is that of testing every pair.
bool NonAdjacentEdgesTouch(const PathRing& ring) {
    const std::size_t n = ring.size();
    std::vector<float> min_x(n);
    std::vector<float> max_x(n);
    for (std::size_t i = 0; i < n; ++i) {
        min_x[i] = std::min(ring[i].x, ring[(i + 1) % n].x);
        max_x[i] = std::max(ring[i].x, ring[(i + 1) % n].x);
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return min_x[a] < min_x[b]; });
    constexpr float kEpsilon = 1e-5f;
    for (std::size_t s = 0; s < n; ++s) {
        const std::size_t e = order[s];
        const float reach = max_x[e] + kEpsilon;
        // Edges come by rising smallest x, so the first one beyond `reach` ends the search for
        // this edge.
        for (std::size_t t = s + 1; t < n && min_x[order[t]] <= reach; ++t) {
            const std::size_t f = order[t];
            const std::size_t low = std::min(e, f);
            const std::size_t high = std::max(e, f);
            // Neighbours share a point and would always count as touching. Edges 0 and n - 1 are
            // neighbours too, across the ring's end.
            if (high == low + 1 || (low == 0 && high == n - 1)) continue;
            if (SegmentsTouch(ring[e], ring[(e + 1) % n], ring[f], ring[(f + 1) % n])) return true;
        }
    }
    return false;
}

}  // namespace

bool PathRingIsSimple(const PathRing& ring, bool closed) {
    const std::size_t n = ring.size();
    if (n < 3 || !closed) return false;
    // Must precede the sweep: a NaN would break the ordering that std::sort relies on.
    if (!std::all_of(ring.begin(), ring.end(), [](HmiPathPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }))
        return false;
    float twice_area = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const HmiPathPoint& a = ring[i];
        const HmiPathPoint& b = ring[(i + 1) % n];
        const HmiPathPoint& c = ring[(i + 2) % n];
        const float abx = b.x - a.x;
        const float aby = b.y - a.y;
        if (abx * abx + aby * aby < 1e-6f) return false;
        // `turn` is near zero when the three points are in line, and the sign of `onward` tells
        // which way the ring goes on. From (0,0) over (10,0), a next point (4,0) gives -60 and is
        // refused, while (15,0) gives 50 and passes.
        const float turn = abx * (c.y - a.y) - aby * (c.x - a.x);
        const float onward = abx * (c.x - b.x) + aby * (c.y - b.y);
        // The ring runs straight back along its own edge at b.
        if (std::abs(turn) < 1e-5f && onward < 0.0f) return false;
        twice_area += a.x * b.y - a.y * b.x;
    }
    return std::abs(twice_area) > 1e-4f && !NonAdjacentEdgesTouch(ring);
}

bool PointInPolygon(HmiPathPoint point, const PathRing& ring) {
    bool inside = false;
    // For an empty ring j wraps to a huge value, but the loop body does not run.
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const HmiPathPoint& pi = ring[i];
        const HmiPathPoint& pj = ring[j];
        // The strict comparison on one side counts a corner at the point's height once, and it
        // skips level edges, whose height of zero would be the divisor.
        if ((pi.y > point.y) != (pj.y > point.y) && point.x < (pj.x - pi.x) * (point.y - pi.y) / (pj.y - pi.y) + pi.x)
            inside = !inside;
    }
    return inside;
}

double PolygonArea(const PathRing& ring) {
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const HmiPathPoint& a = ring[i];
        const HmiPathPoint& b = ring[(i + 1) % ring.size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    // The absolute value makes the winding irrelevant: a 4 x 4 square sums to 32 or -32 and gives
    // 16.
    return std::abs(sum) * 0.5;
}

void AppendRingAsDoubles(std::vector<TriangulatorRing>& rings, const PathRing& ring) {
    TriangulatorRing doubles;
    doubles.reserve(ring.size());
    // Point order is kept, so triangle indices also fit the float ring.
    for (const HmiPathPoint& p : ring) doubles.push_back({p.x, p.y});
    rings.push_back(std::move(doubles));
}

}  // namespace hmi
