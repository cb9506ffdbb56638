#pragma once

#include <chrono>
#include <cstdint>

namespace hmi {

// Steady-clock nanoseconds: every deadline and stamp of the I/O engine.
inline std::int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds as nanoseconds in 64 bits, so no setting can wrap a deadline.
constexpr std::int64_t MillisecondsNs(std::int64_t ms) { return ms * 1000000; }

}  // namespace hmi
