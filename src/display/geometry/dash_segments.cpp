/*
 * Cuts a polyline into the pieces a dash pattern draws by walking its segments with a cursor: the
 * pattern entry h and the distance g already used in it. The offset sets the cursor once and it
 * carries over each corner, so a dash that meets one continues as a second piece. Even entries
 * draw and odd ones are gaps.
 */
#include "display/geometry/dash_segments.h"

#include <algorithm>
#include <cmath>

namespace hmi {
namespace {

constexpr int kMaxDashSteps = 100000;
constexpr float kTiny = 1e-4f;

std::vector<float> UsableEntries(const std::vector<float>& pattern, float scale) {
    std::vector<float> entries;
    for (const float entry : pattern) {
        if (std::isfinite(entry) && entry > 0.01f && entry <= 4096.0f) entries.push_back(entry * scale);
    }
    // Doubling keeps drawn and gap entries alternating when the pattern wraps: {4, 2, 1} becomes 4
    // on, 2 off, 1 on, 4 off, 2 on, 1 off.
    if (entries.size() % 2 == 1) {
        const std::size_t kept = entries.size();
        for (std::size_t i = 0; i < kept; ++i) entries.push_back(entries[i]);
    }
    return entries;
}

}  // namespace

DashStroke DashPolyline(const std::vector<HmiPathPoint>& points, bool closed, const std::vector<float>& pattern,
                        float offset, float scale) {
    DashStroke stroke;
    if (points.size() < 2) return stroke;
    const std::vector<float> entries = UsableEntries(pattern, scale);
    float sum = 0.0f;
    for (const float entry : entries) sum += entry;
    if (entries.empty() || !std::isfinite(sum) || sum <= 0.01f) {
        stroke.solid = true;
        return stroke;
    }

    float g = std::fmod(offset * scale, sum);
    if (!std::isfinite(g)) g = 0.0f;
    // fmod keeps the sign of the offset: -3 over a pattern of 10 is raised to 7.
    if (g < 0.0f) g += sum;
    std::size_t h = 0;
    for (std::size_t guard = 0; g >= entries[h] && guard < entries.size(); ++guard) {
        g -= entries[h];
        h = (h + 1) % entries.size();
    }

    int steps = 0;
    const std::size_t segments = closed ? points.size() : points.size() - 1;
    for (std::size_t k = 0; k < segments && steps < kMaxDashSteps; ++k) {
        const HmiPathPoint a = points[k];
        const HmiPathPoint b = points[(k + 1) % points.size()];
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // The negated test also skips a NaN length, and `along` divides by it.
        if (!(length >= kTiny)) continue;
        const auto along = [&](float t) { return HmiPathPoint{a.x + dx * (t / length), a.y + dy * (t / length)}; };
        for (float t = 0.0f; t < length && steps < kMaxDashSteps; ++steps) {
            const float v = std::min(entries[h] - g, length - t);
            if (h % 2 == 0 && v > kTiny) stroke.dashes.push_back({along(t), along(t + v)});
            t += v;
            g += v;
            // The tolerance ends an entry that rounding left a hair short, instead of taking
            // another tiny step.
            if (g >= entries[h] - kTiny) {
                g = 0.0f;
                h = (h + 1) % entries.size();
            }
        }
    }
    return stroke;
}

}  // namespace hmi
