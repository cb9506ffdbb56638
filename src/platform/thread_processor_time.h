#pragma once

#include <cstdint>

namespace hmi::platform {

// Processor time the calling thread has used, user and system together, in nanoseconds: the
// thread's own work, page faults included, and none of the time other programs had the processor.
std::int64_t ThreadProcessorNanoseconds();

}  // namespace hmi::platform
