#pragma once

#include <chrono>
#include <cstdint>

namespace hmi::platform {

// The steady clock as a count of nanoseconds: stamps, deadlines and intervals in one 64-bit
// integer that never goes backwards.
inline std::int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace hmi::platform
