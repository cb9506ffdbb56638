/*
 * Builds paths for geometry tests from listed points, as a rectangle, or as a ring on a circle
 * with some segments curved. Points replace the outline that a default path already has.
 */
#pragma once

#include <cmath>
#include <vector>

#include "model/records/custom_path.h"

inline HmiCustomPath PathOf(std::vector<HmiPathPoint> points, bool closed = true) {
    HmiCustomPath path;
    path.points = std::move(points);
    path.closed = closed;
    return path;
}

inline HmiCustomPath SquarePath(float x0, float y0, float x1, float y1) {
    return PathOf({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// A closed ring of `n` points on a circle; `curved` segments (from the first) bend outwards.
inline HmiCustomPath CirclePath(std::size_t n, float cx, float cy, float r, std::size_t curved) {
    HmiCustomPath path;
    path.points.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const float angle = static_cast<float>(i) * 6.2831853f / static_cast<float>(n);
        path.points.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    if (curved == 0) return path;
    // Once one segment is curved there is a record for every segment; those from `curved` on stay
    // straight. `curved` must not exceed `n`.
    path.curves.resize(n);
    for (std::size_t i = 0; i < curved; ++i) {
        const HmiPathPoint& a = path.points[i];
        const HmiPathPoint& b = path.points[(i + 1) % n];
        const float bulge = 1.02f;
        // Takes the point at fraction t of the chord and pushes it 2% further from the centre, so
        // a distance of 40 becomes 40.8.
        const auto out = [&](float t) {
            return HmiPathPoint{cx + (a.x + (b.x - a.x) * t - cx) * bulge, cy + (a.y + (b.y - a.y) * t - cy) * bulge};
        };
        const HmiPathPoint c1 = out(1.0f / 3.0f);
        const HmiPathPoint c2 = out(2.0f / 3.0f);
        path.curves[i] = {true, c1.x, c1.y, c2.x, c2.y};
    }
    return path;
}
