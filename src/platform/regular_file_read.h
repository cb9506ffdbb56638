#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace hmi::platform {

enum class RegularFileStatus {
    kRead,
    kAbsent,    // no file by that name
    kUnusable,  // not openable, a link at the last step, or no regular file (a FIFO, a device, a folder)
    kTooLarge,  // larger than the caller allows; `size` tells how large
    kNotRead,   // a read failed, or the file grew or shrank while it was read
};

struct RegularFileRead {
    RegularFileStatus status = RegularFileStatus::kUnusable;
    std::uintmax_t size = 0;
    std::string bytes;  // the whole file when read
};

// Reads a regular file whole through one descriptor: opened without following a link at its last
// step and without waiting (a FIFO or device put under the name is refused, never waited on),
// checked to be a regular file on that descriptor, refused above max_bytes before a byte is read,
// and read to its end. A file on a hung network share still holds the calling thread: call it
// from a thread that may wait.
RegularFileRead ReadRegularFile(const std::filesystem::path& path, std::uintmax_t max_bytes);

}  // namespace hmi::platform
