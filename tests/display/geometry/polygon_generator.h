#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "display/geometry/triangulate.h"

// Simple polygons for the triangulator: star-shaped outer rings with star-shaped holes on a
// circle inside them, in general position, nearly collinear, or with exact degeneracies.
enum class PolygonShape {
    kGeneric,          // random radii: general position
    kNearlyCollinear,  // points on the sides of a regular polygon, moved off them by a hair
    kDegenerate,       // exactly collinear runs, repeated points, a repeated closing point
};

struct GeneratedPolygon {
    std::vector<hmi::TriangulatorRing> rings;
    PolygonShape shape = PolygonShape::kGeneric;

    std::size_t PointCount() const {
        std::size_t n = 0;
        for (const auto& ring : rings) n += ring.size();
        return n;
    }
};

inline double RingArea(const hmi::TriangulatorRing& ring) {
    double sum = 0.0;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        sum += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
    return std::abs(sum) / 2.0;
}

inline double ExpectedArea(const GeneratedPolygon& polygon) {
    double area = RingArea(polygon.rings[0]);
    for (std::size_t h = 1; h < polygon.rings.size(); ++h) area -= RingArea(polygon.rings[h]);
    return area;
}

// The points of all rings in input order, as the triangulator numbers them.
inline std::vector<hmi::TriangulatorPoint> Concatenated(const std::vector<hmi::TriangulatorRing>& rings) {
    std::vector<hmi::TriangulatorPoint> points;
    for (const auto& ring : rings) points.insert(points.end(), ring.begin(), ring.end());
    return points;
}

// The area of the triangles, indexed into the rings in input order.
inline double CoveredArea(const std::vector<hmi::TriangulatorRing>& rings, const std::vector<std::uint32_t>& indices) {
    const std::vector<hmi::TriangulatorPoint> points = Concatenated(rings);
    double sum = 0.0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const auto& a = points.at(indices[t]);
        const auto& b = points.at(indices[t + 1]);
        const auto& c = points.at(indices[t + 2]);
        sum += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
    }
    return sum;
}

class PolygonGenerator {
public:
    explicit PolygonGenerator(unsigned seed) : rng_(seed) {}

    // A polygon of `points` points in all (at least 3 per ring) with up to `holes` holes, each of
    // `hole_size` points or, when that is 0, of a random size.
    GeneratedPolygon Make(std::size_t points, int holes, PolygonShape shape, std::size_t hole_size = 0) {
        GeneratedPolygon polygon;
        polygon.shape = shape;
        // Holes need an outer ring fine enough to keep its edges away from them.
        if (points < 16 + 3 * static_cast<std::size_t>(holes)) holes = 0;
        const double scale = std::pow(10.0, Uniform(-1.0, 3.0));
        const double cx = Uniform(-2.0, 2.0) * scale;
        const double cy = Uniform(-2.0, 2.0) * scale;
        std::size_t hole_points = 0;
        std::vector<std::size_t> hole_sizes;
        for (int h = 0; h < holes; ++h) {
            const std::size_t most = std::max<std::size_t>(3, points / static_cast<std::size_t>(4 * holes));
            hole_sizes.push_back(hole_size != 0 ? hole_size : 3 + Index(most - 2));
            hole_points += hole_sizes.back();
        }
        polygon.rings.push_back(Ring(points - hole_points, cx, cy, scale, 0.6, shape));
        for (int h = 0; h < holes; ++h) {
            const double angle = 2.0 * M_PI * h / holes;
            const double distance = holes == 1 ? 0.0 : 0.3 * scale;
            hmi::TriangulatorRing hole = Ring(hole_sizes[static_cast<std::size_t>(h)], cx + distance * std::cos(angle),
                                              cy + distance * std::sin(angle), 0.08 * scale, 0.5, shape);
            if (Index(2) == 0) std::reverse(hole.begin(), hole.end());
            polygon.rings.push_back(std::move(hole));
        }
        if (Index(2) == 0) std::reverse(polygon.rings[0].begin(), polygon.rings[0].end());
        return polygon;
    }

    double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }
    std::size_t Index(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng_); }

private:
    // A star-shaped ring: one point per equal angular sector, at a radius between `inner` x r and r.
    hmi::TriangulatorRing Ring(std::size_t n, double cx, double cy, double r, double inner, PolygonShape shape) {
        hmi::TriangulatorRing ring;
        if (shape == PolygonShape::kGeneric || n < 12) {
            for (std::size_t i = 0; i < n; ++i) {
                const double angle = 2.0 * M_PI * (static_cast<double>(i) + Uniform(0.1, 0.9)) / static_cast<double>(n);
                const double radius = r * Uniform(inner, 1.0);
                ring.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
            }
            return ring;
        }
        // Points spread along the sides of a regular polygon of 3..8 corners.
        const std::size_t corners = 3 + Index(6);
        for (std::size_t i = 0; i < n; ++i) {
            const double position = static_cast<double>(i) * static_cast<double>(corners) / static_cast<double>(n);
            const auto side = static_cast<std::size_t>(position);
            const double along = position - static_cast<double>(side);
            const double a0 = 2.0 * M_PI * static_cast<double>(side) / static_cast<double>(corners);
            const double a1 = 2.0 * M_PI * static_cast<double>(side + 1) / static_cast<double>(corners);
            double x = cx + r * ((1 - along) * std::cos(a0) + along * std::cos(a1));
            double y = cy + r * ((1 - along) * std::sin(a0) + along * std::sin(a1));
            if (shape == PolygonShape::kNearlyCollinear) {
                const double hair = r * 1e-9 * Uniform(-1.0, 1.0);
                x += hair * std::cos(a0);
                y += hair * std::sin(a0);
            }
            ring.push_back({x, y});
            if (shape == PolygonShape::kDegenerate && i + 1 < n && Index(16) == 0) {
                ring.push_back({x, y});
                ++i;
            }
        }
        if (shape == PolygonShape::kDegenerate && Index(4) == 0) ring.push_back(ring.front());
        return ring;
    }

    std::mt19937 rng_;
};
