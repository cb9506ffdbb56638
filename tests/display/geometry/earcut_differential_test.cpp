// Our triangulator against the npm package earcut, an independent implementation, on the same
// generated polygons: the same triangle count and the same covered area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "display/geometry/earcut_peer.h"
#include "support/temp_folder.h"

namespace {

// The tolerance of the mesh's area proof.
bool SameArea(double ours, double reference) {
    return std::abs(ours - reference) <= std::max(std::abs(reference) * 1e-5, 0.001);
}

TEST(EarcutDifferential, TenThousandPolygonsCutLikeEarcut) {
    PolygonGenerator generator(20261212);
    std::vector<GeneratedPolygon> polygons;
    const PolygonShape shapes[] = {PolygonShape::kGeneric, PolygonShape::kGeneric, PolygonShape::kNearlyCollinear,
                                   PolygonShape::kDegenerate};
    for (int i = 0; i < 10000; ++i) {
        // Sizes spread evenly on a log scale from 3 to 4096, so that large inputs occur but stay few.
        const auto points = static_cast<std::size_t>(std::exp(generator.Uniform(std::log(3.0), std::log(4096.5))));
        const int holes = static_cast<int>(generator.Index(9));
        polygons.push_back(generator.Make(points, holes, shapes[i % 4]));
    }
    polygons.push_back(generator.Make(4096, 8, PolygonShape::kGeneric));

    TempFolder folder("rididod-earcut");
    std::string output;
    const std::vector<EarcutResult> reference = RunEarcutBatch(folder.path(), polygons, output);
    ASSERT_EQ(reference.size(), polygons.size()) << "earcut under node failed (tools/install-peers.sh): " << output;

    int full_count_checked = 0;
    int degenerate_differing = 0;
    int largest = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        const GeneratedPolygon& polygon = polygons[i];
        const std::vector<std::uint32_t> indices = hmi::Triangulate(polygon.rings);
        ASSERT_EQ(indices.size() % 3, 0u);
        const double triangles = static_cast<double>(indices.size() / 3);
        const double area = CoveredArea(polygon.rings, indices);
        SCOPED_TRACE("polygon " + std::to_string(i) + " of " + std::to_string(polygon.PointCount()) + " points, " +
                     std::to_string(polygon.rings.size() - 1) + " holes");
        const double full_count = static_cast<double>(polygon.PointCount() + 2 * (polygon.rings.size() - 1) - 2);
        EXPECT_TRUE(SameArea(area, reference[i].area)) << area << " vs earcut " << reference[i].area;
        EXPECT_TRUE(SameArea(area, ExpectedArea(polygon))) << area << " vs " << ExpectedArea(polygon);
        if (polygon.shape == PolygonShape::kDegenerate) {
            // Exactly collinear and repeated points are dropped where the cutting stalls, and earcut
            // 3.2 drops them more eagerly: the counts may differ, the covered area may not.
            EXPECT_LE(triangles, full_count);
            degenerate_differing += triangles != reference[i].triangles;
        } else {
            EXPECT_EQ(triangles, reference[i].triangles);
            EXPECT_EQ(triangles, full_count);
            ++full_count_checked;
        }
        largest = std::max(largest, static_cast<int>(polygon.PointCount()));
    }
    EXPECT_GT(full_count_checked, 7000);
    RecordProperty("degenerate_count_differences", degenerate_differing);
    EXPECT_GE(largest, 4096);
}

}  // namespace
