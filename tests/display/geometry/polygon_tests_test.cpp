/*
 * Compares PathRingIsSimple with a slow pairwise reference on random rings, then checks fixed
 * cases for it, PointInPolygon and PolygonArea. The reference relies on SegmentsTouch for
 * crossings, so a mistake in that function could go unnoticed here.
 */
#include <gtest/gtest.h>

#include <random>

#include "display/geometry/polygon_tests.h"

namespace {

// Every pair of edges that are not neighbours, one by one: what the faster sweep must agree with.
bool SimpleByEveryPair(const hmi::PathRing& ring) {
    const std::size_t n = ring.size();
    float twice_area = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const HmiPathPoint& a = ring[i];
        const HmiPathPoint& b = ring[(i + 1) % n];
        const HmiPathPoint& c = ring[(i + 2) % n];
        if ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) < 1e-6f) return false;
        const float turn = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // Neighbouring edges are left out of the pair loop, so one folding back over the other is
        // caught here: (0, 0), (20, 0), (10, 0) has turn 0 and dot product 20 * -10 = -200.
        if (std::abs(turn) < 1e-5f && (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0.0f) return false;
        twice_area += a.x * b.y - a.y * b.x;
        // By the last edge every pair has been compared and the area sum is complete; a ring with
        // almost no area is not simple.
        if (i == n - 1) return std::abs(twice_area) > 1e-4f;
        for (std::size_t k = i + 2; k < n; ++k) {
            // The first and last edges share point 0, so they always touch.
            if (i == 0 && k == n - 1) continue;
            if (SegmentsTouch(a, b, ring[k], ring[(k + 1) % n])) return false;
        }
    }
    return false;
}

// Small rings on a coarse grid touch, cross and overlap often.
TEST(PathRingIsSimple, AgreesWithTestingEveryPairOfEdges) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> grid(0, 6);
    std::uniform_int_distribution<std::size_t> size(3, 9);
    int simple = 0;
    for (int round = 0; round < 20000; ++round) {
        hmi::PathRing ring(size(rng));
        for (HmiPathPoint& p : ring) p = {static_cast<float>(grid(rng)) * 10.0f, static_cast<float>(grid(rng)) * 10.0f};
        const bool expected = SimpleByEveryPair(ring);
        ASSERT_EQ(hmi::PathRingIsSimple(ring, true), expected) << "round " << round;
        simple += expected;
    }
    // Both answers must occur often, or agreement with the reference would prove little.
    EXPECT_GT(simple, 1000);
    EXPECT_LT(simple, 19000);
}

TEST(PathRingIsSimple, OpenOrShortRingsAreNeverSimple) {
    const hmi::PathRing triangle = {{0, 0}, {50, 0}, {0, 50}};
    EXPECT_TRUE(hmi::PathRingIsSimple(triangle, true));
    EXPECT_FALSE(hmi::PathRingIsSimple(triangle, false));
    EXPECT_FALSE(hmi::PathRingIsSimple({{0, 0}, {50, 0}}, true));
}

TEST(PolygonTests, InsideTestAndAreaOfEmptyAndSquareRings) {
    const hmi::PathRing square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(hmi::PointInPolygon({5, 5}, square));
    EXPECT_FALSE(hmi::PointInPolygon({15, 5}, square));
    EXPECT_FALSE(hmi::PointInPolygon({5, 5}, {}));
    EXPECT_EQ(hmi::PolygonArea(square), 100.0);
    // The same square in the opposite direction: the area carries no sign.
    EXPECT_EQ(hmi::PolygonArea({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), 100.0);
    EXPECT_EQ(hmi::PolygonArea({}), 0.0);
}

}  // namespace
