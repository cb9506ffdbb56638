/*
 * Turns the CLOCK_MONOTONIC reading into whole milliseconds; 2 s and 3,999,999 ns give 2003.
 */
#include "platform/monotonic_clock.h"

#include <time.h>

namespace hmi::platform {

std::uint64_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace hmi::platform
