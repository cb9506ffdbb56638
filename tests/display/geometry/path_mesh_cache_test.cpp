/*
 * Checks through the build, entry and byte counters of PathMeshCacheState when GetPathMesh builds
 * a mesh and when it reuses one. Each body runs inside OnFreshThread, which makes the absolute
 * counts predictable. The tests cover reuse across frames, which differences between paths matter,
 * and eviction under the memory budget.
 */
#include <gtest/gtest.h>

#include <thread>

#include "display/geometry/path_mesh_cache.h"
#include "display/geometry/path_test_shapes.h"

namespace {

using hmi::GetPathMesh;
using hmi::PathMeshCacheState;

// Each test runs on a thread of its own, so it starts from an empty cache.
template <typename Body>
void OnFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

// The left edge is k % 40 and the top k / 40, so no two k give the same square: k = 41 runs from
// (1, 1) to (61, 61).
HmiCustomPath DistinctPath(int k) {
    return SquarePath(static_cast<float>(k % 40), static_cast<float>(k / 40), 60.0f + static_cast<float>(k % 40),
                      60.0f + static_cast<float>(k / 40));
}

// More distinct paths on a page than the old fixed 32 entries: after the first frame none is
// rebuilt.
TEST(PathMeshCache, EveryPathOfAFrameStaysCached) {
    OnFreshThread([] {
        std::vector<HmiCustomPath> page;
        for (int k = 0; k < 200; ++k) page.push_back(DistinctPath(k));
        for (int frame = 0; frame < 5; ++frame) {
            for (const HmiCustomPath& path : page) EXPECT_TRUE(GetPathMesh(path).valid);
        }
        // Five frames make 1000 calls, yet only the first 200 may build.
        EXPECT_EQ(PathMeshCacheState().builds, 200u);
        EXPECT_EQ(PathMeshCacheState().entries, 200u);
    });
}

TEST(PathMeshCache, PathsDifferingInAControlPointOrAHoleAreCachedApart) {
    OnFreshThread([] {
        HmiCustomPath base = SquarePath(10, 10, 90, 90);
        HmiCustomPath curved = base;
        curved.ToggleSegmentCurve(0, true);
        HmiCustomPath moved_handle = curved;
        moved_handle.curves[0].y1 = 5.0f;
        HmiCustomPath holed = base;
        holed.holes.push_back(SquarePath(40, 40, 60, 60));
        for (const HmiCustomPath* path : {&base, &curved, &moved_handle, &holed}) GetPathMesh(*path);
        EXPECT_EQ(PathMeshCacheState().builds, 4u);
        EXPECT_EQ(GetPathMesh(moved_handle).vertices.size(), 4u + 31);
        EXPECT_FALSE(GetPathMesh(holed).indices.empty());
        EXPECT_TRUE(GetPathMesh(base).indices.empty());
        // The three lookups above were hits, so the count has not moved.
        EXPECT_EQ(PathMeshCacheState().builds, 4u);
    });
}

TEST(PathMeshCache, EqualPathsShareOneEntryAndInvalidPathsNone) {
    OnFreshThread([] {
        HmiCustomPath positive = PathOf({{0, 0}, {50, 0}, {0, 50}});
        // -0.0f equals 0.0f but has other bits, so a key taken from the raw bytes would give these
        // equal paths two entries.
        HmiCustomPath negative_zero = PathOf({{-0.0f, 0}, {50, -0.0f}, {0, 50}});
        ASSERT_TRUE(positive == negative_zero);
        GetPathMesh(positive);
        GetPathMesh(negative_zero);
        EXPECT_EQ(PathMeshCacheState().builds, 1u);

        HmiCustomPath invalid = positive;
        invalid.points[1].x = 150.0f;
        for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(GetPathMesh(invalid).vertices.empty());
        EXPECT_EQ(PathMeshCacheState().entries, 1u);
    });
}

// Distinct 4096-point meshes beyond the budget: the least recently drawn go, the memory stays
// within the budget, and a path drawn all along stays cached.
TEST(PathMeshCache, MemoryStaysWithinTheBudget) {
    OnFreshThread([] {
        const HmiCustomPath kept = CirclePath(128, 50, 50, 45, 128);
        GetPathMesh(kept);
        HmiCustomPath path = kept;
        std::size_t most = 0;
        for (int k = 1; k <= 2500; ++k) {
            // Steps of 0.0001 are well above float spacing near 95, so all 2500 paths differ.
            path.points[0].x = 95.0f - static_cast<float>(k) * 0.0001f;
            GetPathMesh(path);
            // Drawing kept after every new path keeps it among the most recently used.
            GetPathMesh(kept);
            most = std::max(most, PathMeshCacheState().bytes);
        }
        EXPECT_LE(most, hmi::kPathMeshCacheBudgetBytes);
        // Fewer than 2501 entries proves that some were evicted, and more than 1000 that eviction
        // does not empty the cache.
        EXPECT_LT(PathMeshCacheState().entries, 2501u);
        EXPECT_GT(PathMeshCacheState().entries, 1000u);
        // One build for kept plus 2500 for the others; had kept ever been evicted, its next draw
        // would add another.
        EXPECT_EQ(PathMeshCacheState().builds, 2501u);
    });
}

}  // namespace
