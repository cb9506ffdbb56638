/*
 * Answers Modbus requests with scripted replies from one background thread. The constructor opens
 * a loopback listener, learns its port and starts the thread, which serves one connection at a
 * time until that client leaves. Each request is recorded first and then given to the handler,
 * whose result is sent back. The test thread shares only the request list, under a mutex, and the
 * stop flag, which the thread checks between polls of 50 ms.
 */
#include "modbus/client/raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>

namespace {

// Collects exactly length bytes, since TCP may deliver a frame in pieces. False means closed,
// failed or stopping; a length of 0 succeeds at once.
bool receiveAll(int fd, uint8_t* bytes, std::size_t length, const std::atomic<bool>& stopping) {
    std::size_t got = 0;
    while (got < length) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 50);
        if (stopping) return false;
        if (ready <= 0) continue;
        const ssize_t n = recv(fd, bytes + got, length - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

RawTcpPeer::RawTcpPeer(Handler handler, int replyDelayMs, Framing framing)
    : handler_(std::move(handler)), replyDelayMs_(replyDelayMs), framing_(framing) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    // The address was bound with port 0, which lets the kernel pick a free one; this reads back
    // its choice.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses the listener at once.
    thread_ = std::thread([this] { serve(); });
}

RawTcpPeer::~RawTcpPeer() {
    // The flag goes first, or join would wait forever; the listener is closed only when no thread
    // polls it any more.
    stopping_ = true;
    thread_.join();
    close(listener_);
}

std::vector<RawTcpPeer::Pdu> RawTcpPeer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool RawTcpPeer::waitForRequests(std::size_t count) const {
    for (int i = 0; i < 200; ++i) {
        if (requests().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void RawTcpPeer::serve() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        if (framing_ == Framing::Mbap)
            serveConnection(connection);
        else
            serveRawConnection(connection);
        close(connection);
    }
}

void RawTcpPeer::serveConnection(int connection) {
    for (;;) {
        uint8_t header[7];
        if (!receiveAll(connection, header, sizeof header, stopping_)) return;
        // The MBAP length is big-endian and counts the unit byte too: 00 06 means unit, function
        // and four data bytes.
        const std::size_t length = static_cast<std::size_t>((header[4] << 8) | header[5]);
        if (length < 1) return;
        Pdu request(length);
        // The unit was read as the seventh header byte, so only length - 1 bytes are still to
        // come.
        request[0] = header[6];
        if (!receiveAll(connection, request.data() + 1, length - 1, stopping_)) return;
        record(request);
        // Runs on the peer's thread with the mutex released, so a handler may call requests().
        const Pdu reply = handler_(request);
        if (reply.empty()) continue;
        if (replyDelayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(replyDelayMs_));
        std::vector<uint8_t> frame = {
            header[0], header[1], 0, 0, static_cast<uint8_t>(reply.size() >> 8), static_cast<uint8_t>(reply.size())};
        frame.insert(frame.end(), reply.begin(), reply.end());
        // Without MSG_NOSIGNAL, a client that has already hung up would end the test process with
        // SIGPIPE.
        send(connection, frame.data(), frame.size(), MSG_NOSIGNAL);
    }
}

void RawTcpPeer::serveRawConnection(int connection) {
    while (!stopping_) {
        pollfd p{connection, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        uint8_t bytes[600];
        const ssize_t got = recv(connection, bytes, sizeof bytes, 0);
        if (got <= 0) return;
        const Pdu request(bytes, bytes + got);
        record(request);
        const Pdu reply = handler_(request);
        if (!reply.empty()) send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}

void RawTcpPeer::record(const Pdu& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
}
