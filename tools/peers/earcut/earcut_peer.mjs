// earcut (the npm package) on polygons that our tests and benchmarks write as little-endian
// doubles: the polygon count, then per polygon its ring count and, per ring, its point count and
// its x, y pairs. Ring 0 is the outer ring, the others are holes.
//   node earcut_peer.mjs batch IN OUT   writes per polygon its triangle count and the total area
//                                       of its triangles to OUT (doubles)
//   node earcut_peer.mjs bench IN RUNS  cuts the first polygon RUNS times in ten batches after a
//                                       warm-up and prints the best batch's time per run:
//                                       "EARCUT_NS_PER_RUN <ns> TRIANGLES <count>"
import earcut from "earcut";
import { readFileSync, writeFileSync } from "node:fs";

function readPolygons(file) {
    const bytes = readFileSync(file);
    const values = new Float64Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    let at = 0;
    const polygons = [];
    const count = values[at++];
    for (let p = 0; p < count; p++) {
        const rings = values[at++];
        const data = [];
        const holes = [];
        for (let r = 0; r < rings; r++) {
            const points = values[at++];
            if (r > 0) holes.push(data.length / 2);
            for (let i = 0; i < 2 * points; i++) data.push(values[at++]);
        }
        polygons.push({ data, holes });
    }
    return polygons;
}

function trianglesArea(data, triangles) {
    let sum = 0;
    for (let t = 0; t < triangles.length; t += 3) {
        const a = 2 * triangles[t], b = 2 * triangles[t + 1], c = 2 * triangles[t + 2];
        const cross = (data[b] - data[a]) * (data[c + 1] - data[a + 1]) - (data[b + 1] - data[a + 1]) * (data[c] - data[a]);
        sum += Math.abs(cross) / 2;
    }
    return sum;
}

const [mode, input, third] = process.argv.slice(2);
const polygons = readPolygons(input);
if (mode === "batch") {
    const out = new Float64Array(2 * polygons.length);
    polygons.forEach(({ data, holes }, i) => {
        const triangles = earcut(data, holes.length ? holes : null, 2);
        out[2 * i] = triangles.length / 3;
        out[2 * i + 1] = trianglesArea(data, triangles);
    });
    writeFileSync(third, Buffer.from(out.buffer));
    console.log("DONE " + polygons.length);
} else if (mode === "bench") {
    // The best of ten batches: the figure least disturbed by other work on the machine.
    const { data, holes } = polygons[0];
    const holeIndices = holes.length ? holes : null;
    const runs = parseInt(third, 10);
    const batch = Math.max(1, Math.floor(runs / 10));
    let triangles = [];
    for (let i = 0; i < batch; i++) triangles = earcut(data, holeIndices, 2);
    let best = Infinity;
    for (let b = 0; b < 10; b++) {
        const start = process.hrtime.bigint();
        for (let i = 0; i < batch; i++) triangles = earcut(data, holeIndices, 2);
        best = Math.min(best, Number(process.hrtime.bigint() - start) / batch);
    }
    console.log("EARCUT_NS_PER_RUN " + best + " TRIANGLES " + triangles.length / 3);
} else {
    console.error("usage: earcut_peer.mjs batch IN OUT | bench IN RUNS");
    process.exit(2);
}
