#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A scripted Modbus server on 127.0.0.1 (TCP) for the failure paths that a real server never
// shows. With MBAP framing the handler gets every request PDU (unit, function, data) and
// returns the reply PDU to send back under the request's MBAP header; with raw framing it gets
// the bytes of each received segment and returns the bytes to answer. Nothing: stay silent.
class RawTcpPeer {
public:
    using Pdu = std::vector<uint8_t>;
    using Handler = std::function<Pdu(const Pdu& request)>;
    enum class Framing { Mbap, Raw };

    explicit RawTcpPeer(Handler handler, int replyDelayMs = 0, Framing framing = Framing::Mbap);
    ~RawTcpPeer();

    uint16_t port() const { return port_; }
    std::vector<Pdu> requests() const;
    // Waits up to two seconds until the peer has received at least count requests.
    bool waitForRequests(std::size_t count) const;

private:
    void serve();
    void serveConnection(int connection);
    void serveRawConnection(int connection);
    void record(const Pdu& request);

    Handler handler_;
    int replyDelayMs_;
    Framing framing_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Pdu> requests_;
    std::thread thread_;
};
