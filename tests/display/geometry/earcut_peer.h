/*
 * Runs earcut under node on a whole batch of polygons and brings back its triangle count and area
 * for each. The polygons go out through one binary file and the results return through another,
 * both in the given folder, while the text the process prints tells whether the run finished.
 */
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/geometry/polygon_generator.h"
#include "modbus/peer_process.h"

// The npm package earcut, run with node on our polygons (tools/install-peers.sh installs it).
inline const std::string kEarcutPeerScript = std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/earcut/earcut_peer.mjs";

inline void WriteEarcutInput(const std::filesystem::path& file, const std::vector<GeneratedPolygon>& polygons) {
    // Counts are stored as doubles too, so the file is one flat array: polygon count, then per
    // polygon its ring count, then per ring its point count and x, y pairs.
    std::vector<double> values{static_cast<double>(polygons.size())};
    for (const GeneratedPolygon& polygon : polygons) {
        values.push_back(static_cast<double>(polygon.rings.size()));
        for (const hmi::TriangulatorRing& ring : polygon.rings) {
            values.push_back(static_cast<double>(ring.size()));
            for (const hmi::TriangulatorPoint& p : ring) {
                values.push_back(p.x);
                values.push_back(p.y);
            }
        }
    }
    // The stream closes on return, so the file is complete before node is started.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(double)));
}

// Read straight from the result file, so the order and type of the two fields are part of the file
// format.
struct EarcutResult {
    double triangles = 0.0;
    double area = 0.0;
};

// earcut's triangle count and triangle area per polygon; empty when node or the package failed.
inline std::vector<EarcutResult> RunEarcutBatch(const std::filesystem::path& folder,
                                                const std::vector<GeneratedPolygon>& polygons, std::string& output) {
    const std::filesystem::path input = folder / "polygons.bin";
    const std::filesystem::path results = folder / "earcut.bin";
    WriteEarcutInput(input, polygons);
    PeerProcess node({"/usr/bin/env", "node", kEarcutPeerScript, "batch", input.string(), results.string()});
    output = node.readToEnd(300000);
    std::vector<EarcutResult> parsed(polygons.size());
    std::ifstream in(results, std::ios::binary);
    in.read(reinterpret_cast<char*>(parsed.data()), static_cast<std::streamsize>(parsed.size() * sizeof(EarcutResult)));
    // A missing or short file fails the read, and rfind at position 0 tests only for the prefix.
    if (!in || output.rfind("DONE ", 0) != 0) parsed.clear();
    return parsed;
}
