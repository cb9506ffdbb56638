// The triangulator beside earcut under node on the same polygon, the mesh of the largest custom
// path, and a frame of 200 distinct custom paths with a warm cache beside the same frame built
// from scratch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>

#include "display/geometry/earcut_peer.h"
#include "display/geometry/path_mesh_cache.h"
#include "display/geometry/path_test_shapes.h"
#include "support/temp_folder.h"

namespace {

// Two inputs of 4096 points on the outer ring and 8 holes: a jagged star (random radii, half of
// its corners reflex) with holes of 16 points, and the flattened outline of a wavy 128-node path
// with every segment curved, with holes flattened from 8-node curved circles (256 points each).
const GeneratedPolygon& JaggedPolygon() {
    static const GeneratedPolygon polygon = [] {
        PolygonGenerator generator(4096);
        return generator.Make(4096 + 8 * 16, 8, PolygonShape::kGeneric, 16);
    }();
    return polygon;
}

hmi::TriangulatorRing FlattenedRing(const HmiCustomPath& path) {
    hmi::TriangulatorRing ring;
    for (const HmiPathPoint& p : hmi::FlattenPathRing(path)) ring.push_back({p.x, p.y});
    return ring;
}

const GeneratedPolygon& SmoothPolygon() {
    static const GeneratedPolygon polygon = [] {
        HmiCustomPath outline = CirclePath(128, 50, 50, 45, 128);
        for (std::size_t i = 0; i < 128; i += 2) {
            outline.points[i].x = 50 + (outline.points[i].x - 50) * 0.9f;
            outline.points[i].y = 50 + (outline.points[i].y - 50) * 0.9f;
        }
        GeneratedPolygon made;
        made.rings.push_back(FlattenedRing(outline));
        for (int h = 0; h < 8; ++h) {
            const float angle = static_cast<float>(h) * 0.7853982f;
            made.rings.push_back(
                FlattenedRing(CirclePath(8, 50 + 22 * std::cos(angle), 50 + 22 * std::sin(angle), 5, 8)));
        }
        return made;
    }();
    return polygon;
}

void BM_TriangulateRing4096With8Holes(benchmark::State& state, const GeneratedPolygon& (*input)()) {
    std::size_t triangles = 0;
    for (auto _ : state) {
        const auto indices = hmi::Triangulate(input().rings);
        triangles = indices.size() / 3;
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK_CAPTURE(BM_TriangulateRing4096With8Holes, Jagged, JaggedPolygon)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TriangulateRing4096With8Holes, Smooth, SmoothPolygon)->Unit(benchmark::kMicrosecond);

// earcut times itself inside node over many runs after a warm-up, so node's start-up is left
// out; ours is timed the same way on the same input. The two take turns, ours and then earcut in a
// node of its own, a few rounds, so that load that comes and goes on a shared machine falls on both;
// each side's figure is its best batch over all rounds, the one least disturbed by other work.
void BM_TriangulateOursVersusEarcut(benchmark::State& state, const GeneratedPolygon& (*input)()) {
    constexpr int kRounds = 5;
    // As many runs per round on each side as earcut's own warm-up and ten batches take.
    constexpr int kRuns = 500;
    constexpr int kBatch = kRuns / 10;
    TempFolder folder("rididod-earcut-bench");
    const std::filesystem::path file = folder.path() / "polygon.bin";
    WriteEarcutInput(file, {input()});
    std::string output;
    double ours_ns = std::numeric_limits<double>::infinity();
    double earcut_ns = std::numeric_limits<double>::infinity();
    double earcut_triangles = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(hmi::Triangulate(input().rings).data());
        for (int round = 0; round < kRounds; ++round) {
            for (int b = 0; b < kRuns / kBatch; ++b) {
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(hmi::Triangulate(input().rings).data());
                const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
                ours_ns = std::min(ours_ns, elapsed.count() / kBatch);
            }
            PeerProcess node(
                {"/usr/bin/env", "node", kEarcutPeerScript, "bench", file.string(), std::to_string(kRuns)});
            output = node.readToEnd(300000);
            std::istringstream words(output);
            for (std::string word; words >> word;) {
                double figure = 0.0;
                if (word == "EARCUT_NS_PER_RUN" && words >> figure && figure > 0.0)
                    earcut_ns = std::min(earcut_ns, figure);
                else if (word == "TRIANGLES")
                    words >> earcut_triangles;
            }
        }
    }
    if (!std::isfinite(earcut_ns)) {
        state.SkipWithError(("earcut under node gave no figure (tools/install-peers.sh): " + output).c_str());
        return;
    }
    state.counters["ours_us"] = ours_ns / 1000.0;
    state.counters["earcut_us"] = earcut_ns / 1000.0;
    state.counters["ours_to_earcut"] = ours_ns / earcut_ns;
    state.counters["earcut_triangles"] = earcut_triangles;
}
BENCHMARK_CAPTURE(BM_TriangulateOursVersusEarcut, Jagged, JaggedPolygon)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TriangulateOursVersusEarcut, Smooth, SmoothPolygon)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void BM_BuildPathMesh128CurvedNodes(benchmark::State& state) {
    const HmiCustomPath path = CirclePath(128, 50, 50, 45, 128);
    bool valid = false;
    for (auto _ : state) {
        const HmiPathMesh mesh = hmi::BuildPathMesh(path);
        valid = mesh.valid;
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    if (!valid) state.SkipWithError("the mesh is not valid");
}
BENCHMARK(BM_BuildPathMesh128CurvedNodes)->Unit(benchmark::kMicrosecond);

// 200 distinct paths as an SVG import leaves them: 24 nodes, every third segment curved, two
// with a hole.
std::vector<HmiCustomPath> PagePaths() {
    std::vector<HmiCustomPath> paths;
    for (int k = 0; k < 200; ++k) {
        HmiCustomPath path = CirclePath(24, 50, 50, 30.0f + static_cast<float>(k) * 0.05f, 0);
        path.curves.resize(24);
        for (int s = 0; s < 24; s += 3) path.ToggleSegmentCurve(s, true);
        if (k % 100 == 0) path.holes.push_back(SquarePath(45, 45, 55, 55));
        paths.push_back(std::move(path));
    }
    return paths;
}

void BM_FrameOf200PathsWarmCache(benchmark::State& state) {
    const std::vector<HmiCustomPath> page = PagePaths();
    for (const HmiCustomPath& path : page) hmi::GetPathMesh(path);
    const std::uint64_t builds = hmi::PathMeshCacheState().builds;
    for (auto _ : state) {
        for (const HmiCustomPath& path : page) benchmark::DoNotOptimize(&hmi::GetPathMesh(path));
    }
    state.counters["meshes_rebuilt"] = static_cast<double>(hmi::PathMeshCacheState().builds - builds);
}
BENCHMARK(BM_FrameOf200PathsWarmCache)->Unit(benchmark::kMicrosecond);

// The same frame when every mesh is rebuilt, as it was with a cache smaller than the page.
void BM_FrameOf200PathsRebuilt(benchmark::State& state) {
    const std::vector<HmiCustomPath> page = PagePaths();
    for (auto _ : state) {
        for (const HmiCustomPath& path : page) benchmark::DoNotOptimize(hmi::BuildPathMesh(path).vertices.data());
    }
}
BENCHMARK(BM_FrameOf200PathsRebuilt)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
