#pragma once

// Custom paths to and from fuzzer bytes. A path is a flags byte (bit 0 closed, bit 1 curves,
// bit 2 raw floats instead of 16-bit fractions of the box), a point count byte, a hole count byte
// (outer path only), then per point x and y, and with curves an enabled byte and the two control
// points; then each hole the same way. Missing bytes read as zero, so every input is a path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "model/records/custom_path.h"

class PathByteReader {
public:
    explicit PathByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    HmiCustomPath ReadPath(bool outer) {
        HmiCustomPath path;
        const std::uint8_t flags = Byte();
        const std::size_t points = Byte();
        const std::size_t holes = outer ? Byte() % 16 : 0;
        raw_ = (flags & 4) != 0;
        path.closed = (flags & 1) != 0;
        path.points.clear();
        for (std::size_t i = 0; i < points; ++i) path.points.push_back({Coordinate(), Coordinate()});
        if ((flags & 2) != 0) {
            for (std::size_t i = 0; i < points; ++i) {
                HmiPathCurve curve;
                curve.enabled = (Byte() & 1) != 0;
                curve.x1 = Coordinate();
                curve.y1 = Coordinate();
                curve.x2 = Coordinate();
                curve.y2 = Coordinate();
                path.curves.push_back(curve);
            }
        }
        for (std::size_t h = 0; h < holes; ++h) path.holes.push_back(ReadPath(false));
        return path;
    }

private:
    std::uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

    float Coordinate() {
        if (raw_) {
            std::uint8_t four[4] = {Byte(), Byte(), Byte(), Byte()};
            float value;
            std::memcpy(&value, four, sizeof value);
            return value;
        }
        const auto fraction = static_cast<std::uint16_t>(Byte() | (Byte() << 8));
        return static_cast<float>(fraction) * 100.0f / 65535.0f;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool raw_ = false;
};

inline void AppendPathBytes(std::vector<std::uint8_t>& out, const HmiCustomPath& path, bool outer) {
    out.push_back(static_cast<std::uint8_t>((path.closed ? 1 : 0) | (path.curves.empty() ? 0 : 2)));
    out.push_back(static_cast<std::uint8_t>(path.points.size()));
    if (outer) out.push_back(static_cast<std::uint8_t>(path.holes.size()));
    const auto coordinate = [&out](float v) {
        const auto fraction = static_cast<std::uint16_t>(v / 100.0f * 65535.0f + 0.5f);
        out.push_back(static_cast<std::uint8_t>(fraction & 0xff));
        out.push_back(static_cast<std::uint8_t>(fraction >> 8));
    };
    for (const HmiPathPoint& p : path.points) {
        coordinate(p.x);
        coordinate(p.y);
    }
    for (const HmiPathCurve& c : path.curves) {
        out.push_back(c.enabled ? 1 : 0);
        coordinate(c.x1);
        coordinate(c.y1);
        coordinate(c.x2);
        coordinate(c.y2);
    }
    if (outer) {
        for (const HmiCustomPath& hole : path.holes) AppendPathBytes(out, hole, false);
    }
}
