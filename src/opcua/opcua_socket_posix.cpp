#include "opcua/opcua_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "opcua/opcua_types.h"

namespace opcua {
namespace {

int MillisecondsLeft(Deadline deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

}  // namespace

TcpSocket::~TcpSocket() { Close(); }

void TcpSocket::Close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

void TcpSocket::Wait(short events, Deadline deadline) {
    for (;;) {
        pollfd fd{handle_, events, 0};
        const int ready = ::poll(&fd, 1, MillisecondsLeft(deadline));
        if (ready > 0) return;
        if (ready == 0) throw Error(status::BadTimeout);
        if (errno != EINTR) throw Error(status::BadCommunicationError);
    }
}

void TcpSocket::Connect(const std::string& host, std::uint16_t port, Deadline deadline) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw Error(status::BadTcpEndpointUrlInvalid);
    StatusCode last = status::BadConnectionRejected;
    for (addrinfo* address = found; address; address = address->ai_next) {
        handle_ =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
        if (handle_ < 0) continue;
        int result = ::connect(handle_, address->ai_addr, address->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            pollfd fd{handle_, POLLOUT, 0};
            const int ready = ::poll(&fd, 1, MillisecondsLeft(deadline));
            int error = 0;
            socklen_t size = sizeof error;
            if (ready == 0)
                last = status::BadTimeout;
            else if (ready > 0 && ::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                result = 0;
        }
        if (result == 0) {
            const int on = 1;
            ::setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::freeaddrinfo(found);
            return;
        }
        Close();
        if (last == status::BadTimeout) break;
    }
    ::freeaddrinfo(found);
    throw Error(last);
}

bool TcpSocket::DiscardPending() {
    std::uint8_t scratch[512];
    for (;;) {
        const ssize_t got = ::recv(handle_, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void TcpSocket::Send(const std::uint8_t* data, std::size_t size, Deadline deadline) {
    while (size > 0) {
        const ssize_t sent = ::send(handle_, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Wait(POLLOUT, deadline);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            throw Error(status::BadConnectionClosed);
        }
    }
}

void TcpSocket::Receive(std::uint8_t* data, std::size_t size, Deadline deadline) {
    while (size > 0) {
        const ssize_t got = ::recv(handle_, data, size, 0);
        if (got > 0) {
            data += got;
            size -= static_cast<std::size_t>(got);
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Wait(POLLIN, deadline);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            throw Error(status::BadConnectionClosed);
        }
    }
}

}  // namespace opcua
