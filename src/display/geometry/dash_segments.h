#pragma once

#include <vector>

#include "model/records/custom_path.h"

namespace hmi {

struct DashLine {
    HmiPathPoint from;
    HmiPathPoint to;
};

// How a polyline is stroked with a dash pattern: `solid` asks for one plain polyline (no usable
// pattern), otherwise `dashes` are the pieces to draw. Fewer than two points draw nothing.
struct DashStroke {
    bool solid = false;
    std::vector<DashLine> dashes;
};

// The dash pieces of a screen-space polyline. Entries that are not finite, 0.01 or less, or above
// 4096 are skipped; the rest are multiplied by `scale`, an odd list is repeated once, and the
// pattern starts at `offset` x `scale` and runs on across the joins. At most 100000 steps are
// taken, so a tiny dash on a long outline cannot stall a frame.
DashStroke DashPolyline(const std::vector<HmiPathPoint>& points, bool closed, const std::vector<float>& pattern,
                        float offset, float scale);

}  // namespace hmi
