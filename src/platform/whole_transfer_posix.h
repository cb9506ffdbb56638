#pragma once

#include <cstddef>

// Whole reads and writes on a blocking descriptor, for the platform layer's POSIX files.
namespace hmi::platform {

// Reads exactly `size` bytes, through interruptions; false at the end of the data or on an error.
bool ReadWhole(int fd, void* data, std::size_t size);
// Writes all `size` bytes, through interruptions; a socket whose peer has gone fails instead of
// ending the process with SIGPIPE.
bool WriteWhole(int fd, const void* data, std::size_t size);

}  // namespace hmi::platform
