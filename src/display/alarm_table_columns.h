#pragma once

#include <array>

namespace hmi {

// The alarm table's five columns: time, address, message, count, status.
using AlarmColumnWidths = std::array<float, 5>;
constexpr int kAlarmMessageColumn = 2;

// Column widths for `available` pixels of cell content. The columns other than the message keep
// their designed width while the message still gets its readable minimum; short of that they give
// up width in proportion to what they have above their own minimum, and the message column takes
// what they leave. When even the minimums do not fit, every column has its minimum and the
// widths add up to more than `available`. The designed width of the message column is unused.
AlarmColumnWidths LayOutAlarmColumns(float available, const AlarmColumnWidths& designed,
                                     const AlarmColumnWidths& minimum);

}  // namespace hmi
