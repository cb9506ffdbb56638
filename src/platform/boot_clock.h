#pragma once

#include <cstdint>

namespace hmi::platform {

// Milliseconds since the machine started, suspended time included: the one clock that two
// processes on this machine read alike, so their time stamps compare directly.
std::uint64_t BootMilliseconds();

}  // namespace hmi::platform
