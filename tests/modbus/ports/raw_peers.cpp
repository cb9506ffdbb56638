/*
 * Supplies the far end of a connection with plain sockets, so that tests decide each byte that is
 * sent. Every socket is bound to a loopback port picked by the kernel, and the number is read back
 * for the client to use. TcpPeer serves connections on its own thread, while a UdpSocket is driven
 * by its caller. The frame builders at the end produce well-formed answers, which tests may then
 * spoil.
 */
#include "modbus/ports/raw_peers.h"

#include <algorithm>
#include <initializer_list>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "modbus/modbus_codecs.h"

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// After a bind to port 0 only getsockname can tell which port the kernel chose.
uint16_t BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

int BoundSocket(int type) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind a test socket");
    return fd;
}

}  // namespace

// Time-out, close and error all give an empty result, so a caller cannot tell them apart. One call
// returns what a single recv delivers, which on a stream may be less than a whole request.
Bytes ReceiveSome(int fd, int ms, size_t max) {
    pollfd waiter{fd, POLLIN, 0};
    if (poll(&waiter, 1, ms) <= 0) return {};
    Bytes bytes(max);
    const ssize_t n = recv(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

void SendAll(int fd, const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A client may have closed already. MSG_NOSIGNAL turns the SIGPIPE that would end the test
        // process into an error return, and the rest of the bytes is dropped.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// The socket listens and port_ is set before the thread starts, so a client can connect as soon as
// the constructor returns, even if run has not reached its first poll.
TcpPeer::TcpPeer(std::function<void(int, int)> serve) : serve_(std::move(serve)) {
    listener_ = BoundSocket(SOCK_STREAM);
    listen(listener_, 8);
    port_ = BoundPort(listener_);
    thread_ = std::thread([this] { run(); });
}

// The join waits for a running serve_ to return, so a handler that blocks holds up the destructor.
// The listener is closed only after the thread has stopped using it.
TcpPeer::~TcpPeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

// Connections are served one after another, with indexes counted from 0. The 20 ms poll lets an
// idle loop notice stop_ soon.
void TcpPeer::run() {
    while (!stop_) {
        pollfd waiter{listener_, POLLIN, 0};
        if (poll(&waiter, 1, 20) <= 0) continue;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serve_(fd, connections_++);
        ::close(fd);
    }
}

// port_ is read from fd_, which works because fd_ is declared first and so initialised first.
UdpSocket::UdpSocket() : fd_(BoundSocket(SOCK_DGRAM)), port_(BoundPort(fd_)) {}

UdpSocket::~UdpSocket() { ::close(fd_); }

// On a time-out senderPort is left as it was, so callers should check for an empty result before
// they use it.
Bytes UdpSocket::receive(uint16_t* senderPort, int ms) {
    pollfd waiter{fd_, POLLIN, 0};
    if (poll(&waiter, 1, ms) <= 0) return {};
    Bytes bytes(2048);
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    const ssize_t n = recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), &size);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (senderPort != nullptr) *senderPort = ntohs(sender.sin_port);
    return bytes;
}

void UdpSocket::sendTo(uint16_t port, const Bytes& bytes) {
    const sockaddr_in address = Loopback(port);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

uint16_t UnusedTcpPort() {
    const int fd = BoundSocket(SOCK_STREAM);
    const uint16_t port = BoundPort(fd);
    ::close(fd);
    return port;
}

namespace {

// Sized once and copied into: GCC 12 warns falsely about inserting into a vector built from a list.
Bytes HeaderAndData(std::initializer_list<uint8_t> header, const Bytes& data) {
    Bytes frame(header.size() + data.size());
    std::copy(header.begin(), header.end(), frame.begin());
    std::copy(data.begin(), data.end(), frame.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return frame;
}

}  // namespace

Bytes MbapFrame(uint16_t transactionId, uint8_t unit, uint8_t function, const Bytes& data) {
    // The length counts unit, function and data but not the six bytes before them: five data bytes
    // give 7.
    const uint16_t length = static_cast<uint16_t>(data.size() + 2);
    return HeaderAndData({static_cast<uint8_t>(transactionId >> 8), static_cast<uint8_t>(transactionId), 0, 0,
                          static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), unit, function},
                         data);
}

Bytes RtuFrame(uint8_t unit, uint8_t function, const Bytes& data) {
    Bytes frame = HeaderAndData({unit, function}, data);
    // The CRC covers unit, function and data and goes out low byte first: unit 1, function 3 and
    // kRequest end in C4 0B.
    const uint16_t crc = ModbusCrc16(frame.data(), static_cast<uint32_t>(frame.size()));
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}
