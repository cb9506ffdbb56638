/*
 * Answers with getpid, converted to the 32-bit unsigned type the header promises.
 */
#include "platform/process_id.h"

#include <unistd.h>

namespace hmi::platform {

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace hmi::platform
