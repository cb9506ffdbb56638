#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Small hand-made Modbus peers on 127.0.0.1 with ephemeral ports, so that tests can send
// exactly the bytes a faulty device would.

using Bytes = std::vector<uint8_t>;

// The request the port tests send (two registers from address 0) and the registers they answer.
inline const Bytes kRequest{0x00, 0x00, 0x00, 0x02};
inline const Bytes kRegisters{0x04, 0x00, 0x0A, 0x00, 0x0B};

// The transaction number at the head of a TCP or UDP request.
inline uint16_t TransactionOf(const Bytes& request) { return static_cast<uint16_t>((request[0] << 8) | request[1]); }

inline std::string Endpoint(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Receives what arrives within ms (at most max bytes); empty on time-out or close.
Bytes ReceiveSome(int fd, int ms = 2000, size_t max = 1024);
void SendAll(int fd, const Bytes& bytes);

// A TCP listener that serves each accepted connection with serve(fd, connectionIndex)
// on its own thread until it is destroyed.
class TcpPeer {
public:
    explicit TcpPeer(std::function<void(int fd, int connection)> serve);
    ~TcpPeer();
    uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }

private:
    void run();

    std::function<void(int, int)> serve_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// A UDP socket bound to 127.0.0.1 on an ephemeral port.
class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    uint16_t port() const { return port_; }
    int fd() const { return fd_; }
    // Waits up to ms for a datagram; returns it with the sender's port.
    Bytes receive(uint16_t* senderPort, int ms = 2000);
    void sendTo(uint16_t port, const Bytes& bytes);

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t UnusedTcpPort();

// An MBAP answer: transaction id, unit, function and data.
Bytes MbapFrame(uint16_t transactionId, uint8_t unit, uint8_t function, const Bytes& data);
// An RTU answer with its CRC.
Bytes RtuFrame(uint8_t unit, uint8_t function, const Bytes& data);
