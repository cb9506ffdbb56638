/*
 * Moves bytes over one non-blocking IPv4 TCP socket and leaves the waiting to poll. A successful
 * Connect has to come before SendAll and ReceiveAll. Both repeat partial transfers and go through
 * Wait before each system call, so one absolute deadline bounds the whole transfer and not each
 * piece. A failed Connect closes the descriptor, while a failed transfer leaves it open for the
 * caller to close.
 */
#include "s7/s7_socket_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace s7 {

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Socket::~Socket() { Close(); }

void Socket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // A second Close, such as the destructor's after an explicit one, must not close a
        // descriptor number the system has since given to something else.
        fd_ = -1;
    }
}

int Socket::Wait(short events, std::int64_t deadline) {
    for (;;) {
        const std::int64_t left_ns = deadline - SteadyNanoseconds();
        if (left_ns <= 0) return ETIMEDOUT;
        pollfd entry{fd_, events, 0};
        // Rounds up to whole milliseconds: with 1 ns left, (1 + 999999) / 1000000 is 1, where
        // plain division gives 0 and the loop would spin without sleeping.
        const int ready = ::poll(&entry, 1, static_cast<int>((left_ns + 999999) / 1000000));
        // A positive result also covers error and hang-up events; the socket call that follows
        // reports the actual failure.
        if (ready > 0) return 0;
        if (ready < 0 && errno != EINTR) return errno;
    }
}

int Socket::Connect(const std::string& ipv4, std::uint16_t port, std::int64_t deadline) {
    Close();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr) != 1) return EADDRNOTAVAIL;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return errno;
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            // Close may overwrite errno, so the value is kept first.
            const int error = errno;
            Close();
            return error;
        }
        int error = Wait(POLLOUT, deadline);
        if (error == 0) {
            // Writability only says that the attempt has ended; SO_ERROR tells how, for example 0
            // or ECONNREFUSED.
            socklen_t length = sizeof error;
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        }
        if (error != 0) {
            Close();
            return error;
        }
    }
    return 0;
}

int Socket::SendAll(std::span<const std::uint8_t> bytes, std::int64_t deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (const int error = Wait(POLLOUT, deadline)) return error;
        const ssize_t count = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
        } else if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int Socket::ReceiveAll(std::span<std::uint8_t> bytes, std::int64_t deadline) {
    std::size_t received = 0;
    while (received < bytes.size()) {
        if (const int error = Wait(POLLIN, deadline)) return error;
        // Asks for the missing bytes only, so what follows them stays in the kernel's buffer for
        // the next call.
        const ssize_t count = ::recv(fd_, bytes.data() + received, bytes.size() - received, 0);
        if (count > 0) {
            received += static_cast<std::size_t>(count);
        } else if (count == 0) {
            return ECONNRESET;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Has to run before the request is sent, since afterwards it could discard the reply. An empty
// receive buffer (EAGAIN) is the successful end of the loop.
int Socket::DropIdleInput() {
    std::uint8_t scratch[512];
    for (;;) {
        const ssize_t count = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
        if (count > 0 || (count < 0 && errno == EINTR)) continue;
        if (count == 0) return ECONNRESET;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
    }
}

}  // namespace s7
