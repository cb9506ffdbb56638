// Custom paths as an imported or hand-edited project may carry them, through the mesh builder:
// never a crash, and a mesh that says it may be filled holds up to an independent area check.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/geometry/path_mesh.h"
#include "display/geometry/path_mesh_cache.h"
#include "fuzz/path_bytes.h"

namespace {

// Shoelace sum over the closed ring: j trails i and starts at the last point, so the closing edge
// is counted too. The absolute value makes the winding irrelevant, and an empty ring gives 0
// because the loop body never runs. A 100 by 100 square sums to 20000 and returns 10000.
double ShoelaceArea(const std::vector<HmiPathPoint>& ring) {
    double sum = 0.0;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        sum += static_cast<double>(ring[j].x) * ring[i].y - static_cast<double>(ring[i].x) * ring[j].y;
    return std::abs(sum) / 2.0;
}

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PathByteReader reader({data, size});
    const HmiCustomPath path = reader.ReadPath(true);
    const HmiPathMesh mesh = hmi::BuildPathMesh(path);
    const HmiPathMesh& cached = hmi::GetPathMesh(path);
    Check(cached.valid == mesh.valid && cached.indices == mesh.indices && cached.vertices == mesh.vertices);

    if (!path.IsValid()) {
        // A path that fails its own check must leave nothing behind in the mesh, not even an
        // outline.
        Check(!mesh.valid && mesh.vertices.empty() && mesh.holes.empty() && mesh.indices.empty());
        return 0;
    }
    // Tested before mesh.valid, so a mesh that may not be filled still has to carry the flattened
    // outline and one ring per hole.
    Check(mesh.vertices == hmi::FlattenPathRing(path) && mesh.holes.size() == path.holes.size());
    if (!mesh.valid) return 0;
    Check(path.closed);
    if (path.holes.empty()) {
        Check(mesh.indices.empty());
        return 0;
    }

    // Triangle indices count through the outer ring first and then the holes in order, so the
    // points are joined in that same order.
    std::vector<HmiPathPoint> points = mesh.vertices;
    double expected = ShoelaceArea(mesh.vertices);
    for (const auto& hole : mesh.holes) {
        points.insert(points.end(), hole.begin(), hole.end());
        expected -= ShoelaceArea(hole);
    }
    Check(points.size() <= hmi::kPathMeshMaxPoints);
    Check(!mesh.indices.empty() && mesh.indices.size() % 3 == 0);
    double covered = 0.0;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        // Has to come before the three lookups below, which index without a bounds check.
        Check(std::max({mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]}) < points.size());
        const HmiPathPoint& a = points[mesh.indices[t]];
        const HmiPathPoint& b = points[mesh.indices[t + 1]];
        const HmiPathPoint& c = points[mesh.indices[t + 2]];
        // Each triangle adds its absolute area, so flipped or overlapping triangles raise the sum
        // instead of cancelling out.
        covered += std::abs((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                            (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x)) /
                   2.0;
    }
    // Computed in double here, in float by the builder: twice its tolerance.
    Check(expected > 1e-4 && std::abs(covered - expected) <= 2.0 * std::max(expected * 1e-5, 0.001));
    return 0;
}
