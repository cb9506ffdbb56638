#pragma once

#include <cstddef>
#include <string>
#include <utility>

// Whole reads and writes on a blocking descriptor, for the platform layer's POSIX files.
namespace hmi::platform {

// Reads exactly `size` bytes, through interruptions; false at the end of the data or on an error.
bool ReadWhole(int fd, void* data, std::size_t size);
// Writes all `size` bytes, through interruptions; a socket whose peer has gone fails instead of
// ending the process with SIGPIPE.
bool WriteWhole(int fd, const void* data, std::size_t size);

// Reads a file that measured `size` bytes whole into `bytes`; false, keeping nothing, when it holds
// fewer or more (it shrank or grew while it was read) or a read fails.
bool ReadMeasuredFile(int fd, std::string& bytes, std::size_t size);

// A descriptor closed when it goes.
struct OwnedDescriptor {
    explicit OwnedDescriptor(int fd) : fd(fd) {}
    ~OwnedDescriptor();
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    int fd;
};

}  // namespace hmi::platform
