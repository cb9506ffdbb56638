/*
 * Moves exact byte counts by repeating short reads and writes, retrying calls that a signal
 * interrupted; a failure can leave part of the data already moved.
 */
#include "platform/whole_transfer_posix.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace hmi::platform {

namespace {

// True when the descriptor has nothing more to give: a file that grew while it was read does.
bool AtEnd(int fd) {
    char beyond = 0;
    for (;;) {
        const ssize_t read = ::read(fd, &beyond, 1);
        if (read < 0 && errno == EINTR) continue;
        return read == 0;
    }
}

}  // namespace

OwnedDescriptor::~OwnedDescriptor() {
    if (fd >= 0) ::close(fd);
}

bool ReadMeasuredFile(int fd, std::string& bytes, std::size_t size) {
    bytes.resize(size);
    // A file measured at 100 bytes that now holds 101 fills the buffer, then AtEnd finds the extra
    // byte and the result is dropped.
    if (ReadWhole(fd, bytes.data(), bytes.size()) && AtEnd(fd)) return true;
    bytes.clear();
    return false;
}

bool ReadWhole(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteWhole(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // send comes first because MSG_NOSIGNAL exists only there; ENOTSOCK switches to write for the
    // rest, with nothing sent yet.
    bool socket = true;
    while (size > 0) {
        const ssize_t sent = socket ? ::send(fd, bytes, size, MSG_NOSIGNAL) : ::write(fd, bytes, size);
        if (sent < 0 && socket && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace hmi::platform
