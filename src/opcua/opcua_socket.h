#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace opcua {

using Deadline = std::chrono::steady_clock::time_point;

// A blocking TCP stream whose every call ends by its deadline; failures raise Error
// (BadTimeout, BadConnectionRejected, BadConnectionClosed, BadCommunicationError).
class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    void Connect(const std::string& host, std::uint16_t port, Deadline deadline);
    void Send(const std::uint8_t* data, std::size_t size, Deadline deadline);
    void Receive(std::uint8_t* data, std::size_t size, Deadline deadline);
    // Drops whatever already waits to be read; false when the peer closed its side or the socket failed.
    bool DiscardPending();
    void Close();
    bool IsOpen() const { return handle_ >= 0; }

private:
    void Wait(short events, Deadline deadline);

    int handle_ = -1;
};

}  // namespace opcua
