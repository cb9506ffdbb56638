#pragma once

#include <cstdint>

namespace hmi::platform {

// Milliseconds since an arbitrary fixed point (boot); never goes backwards.
std::uint64_t MonotonicMilliseconds();

}  // namespace hmi::platform
