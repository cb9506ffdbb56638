#pragma once

#include <cstddef>

namespace hmi::platform {

// Asks the system to back the untouched memory from `address` on with large pages where it can:
// a buffer of tens of megabytes written for the first time otherwise takes a page fault every
// few kilobytes, which on a virtual machine costs more than the writing. A hint only: memory it
// cannot apply to is left as it was.
void PreferLargePages(void* address, std::size_t bytes);

}  // namespace hmi::platform
