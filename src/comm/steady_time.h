#pragma once

#include <cstdint>

#include "platform/steady_clock_ns.h"

namespace hmi {

// Steady-clock nanoseconds: every deadline and stamp of the I/O engine.
using platform::SteadyNowNs;

// Milliseconds as nanoseconds in 64 bits, so no setting can wrap a deadline.
constexpr std::int64_t MillisecondsNs(std::int64_t ms) { return ms * 1000000; }

}  // namespace hmi
