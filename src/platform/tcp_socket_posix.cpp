/*
 * Wraps the POSIX socket calls so that failures come back as errno values. A connection goes from
 * opening through StartTcpConnect; on EINPROGRESS the caller waits for writability and then asks
 * TcpConnectResult how it ended. Sends and receives that report EWOULDBLOCK are repeated after
 * another wait. The only state is the descriptor, which the caller owns and closes.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/steady_clock_ns.h"

namespace hmi::platform {
namespace {

int SetOption(TcpSocket socket, int level, int name, const void* value, socklen_t length) {
    return ::setsockopt(socket, level, name, value, length) == 0 ? 0 : errno;
}

}  // namespace

bool ParseIpv4(const std::string& text, std::uint32_t* address) {
    in_addr parsed{};
    // inet_pton returns 1 only for a complete dotted address; otherwise *address stays untouched.
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    *address = parsed.s_addr;
    return true;
}

TcpSocket OpenTcpSocket(int* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) *error = errno;
    return fd < 0 ? kNoTcpSocket : fd;
}

void CloseTcpSocket(TcpSocket socket) {
    if (socket != kNoTcpSocket) ::close(socket);
}

int SetTcpNoDelay(TcpSocket socket) {
    const int on = 1;
    return SetOption(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int SetTcpKeepAlive(TcpSocket socket) {
    const int on = 1;
    return SetOption(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

int SetTcpTimeouts(TcpSocket socket, int milliseconds) {
    // 2500 ms becomes 2 s and 500000 microseconds.
    const timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    if (const int error = SetOption(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit)) return error;
    return SetOption(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

int SetTcpLingerOff(TcpSocket socket) {
    const linger off{0, 0};
    return SetOption(socket, SOL_SOCKET, SO_LINGER, &off, sizeof off);
}

int BindTcpAnyLocal(TcpSocket socket) {
    // The port stays 0, which lets the kernel choose a free one.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : errno;
}

int StartTcpConnect(TcpSocket socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    // Already in network byte order, as ParseIpv4 delivers it; only the port needs converting.
    remote.sin_addr.s_addr = address;
    remote.sin_port = htons(port);
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0 ? 0 : errno;
}

int TcpConnectResult(TcpSocket socket) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call would no longer report the same failure.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

int WaitTcpSocket(TcpSocket socket, bool writable, std::int64_t deadline) {
    for (;;) {
        const std::int64_t left = deadline - SteadyNowNs();
        if (left <= 0) return ETIMEDOUT;
        pollfd entry{socket, static_cast<short>(writable ? POLLOUT : POLLIN), 0};
        // Rounded up: 1500000 ns left waits 2 ms. Rounding down would turn the last fraction into
        // a busy loop of zero waits.
        const int ready = ::poll(&entry, 1, static_cast<int>((left + 999999) / 1000000));
        // Poll also reports errors and hang-ups here, so 0 does not prove success; the next socket
        // call tells.
        if (ready > 0) return 0;
        if (ready < 0 && errno != EINTR) return errno;
    }
}

long SendTcp(TcpSocket socket, const std::uint8_t* data, std::size_t length, int* error) {
    // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE instead of giving EPIPE. Fewer bytes
    // than length may be taken, and the caller sends the rest.
    const ssize_t sent = ::send(socket, data, length, MSG_NOSIGNAL);
    if (sent < 0) *error = errno == EAGAIN ? EWOULDBLOCK : errno;
    return static_cast<long>(sent);
}

long ReceiveTcp(TcpSocket socket, std::uint8_t* data, std::size_t length, int* error) {
    const ssize_t received = ::recv(socket, data, length, 0);
    if (received < 0) *error = errno == EAGAIN ? EWOULDBLOCK : errno;
    return static_cast<long>(received);
}

}  // namespace hmi::platform
