#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>

// Puts what the descriptor takes of bytes [*written, length) with put(bytes, size), which
// answers like write(2). 0 when all are out, EAGAIN when the descriptor takes no more now,
// otherwise the errno of the failure.
template <typename Put>
int ModbusWriteAvailable(const uint8_t* bytes, uint16_t length, uint16_t* written, Put put) {
    while (*written < length) {
        const ssize_t n = put(bytes + *written, static_cast<size_t>(length - *written));
        if (n > 0) {
            *written = static_cast<uint16_t>(*written + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return errno;
        return EAGAIN;
    }
    return 0;
}
