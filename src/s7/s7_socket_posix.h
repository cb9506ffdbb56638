#pragma once

#include <cstdint>
#include <span>
#include <string>

// A TCP connection whose every wait ends at a deadline (steady-clock nanoseconds). Results are
// 0 or an errno value; a deadline that passes is ETIMEDOUT and a peer that closes is ECONNRESET.
namespace s7 {

std::int64_t SteadyNanoseconds();

class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool open() const { return fd_ >= 0; }
    // The connect itself never blocks, so a closed or silent host costs no more than the deadline.
    int Connect(const std::string& ipv4, std::uint16_t port, std::int64_t deadline);
    int SendAll(std::span<const std::uint8_t> bytes, std::int64_t deadline);
    int ReceiveAll(std::span<std::uint8_t> bytes, std::int64_t deadline);
    // Reads away what sits on the idle connection: none of it answers a request not yet sent.
    // 0, ECONNRESET when the peer closed its side, or the socket's failure.
    int DropIdleInput();
    void Close();

private:
    int Wait(short events, std::int64_t deadline);

    int fd_ = -1;
};

}  // namespace s7
