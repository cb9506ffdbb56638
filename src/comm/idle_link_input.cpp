/*
 * Receives until the socket would block, which proves the link open and empty; a zero count or
 * another error ends it, except EINTR, which is retried.
 */
#include "comm/idle_link_input.h"

#include <cerrno>
#include <cstdint>

namespace hmi {

bool ReadAwayIdleInput(platform::TcpSocket socket) {
    std::uint8_t scratch[512];
    for (;;) {
        int error = 0;
        const long count = platform::ReceiveTcp(socket, scratch, sizeof scratch, &error);
        if (count > 0 || (count < 0 && error == EINTR)) continue;
        return count < 0 && (error == EWOULDBLOCK || error == EAGAIN);
    }
}

}  // namespace hmi
