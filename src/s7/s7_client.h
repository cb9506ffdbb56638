#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "s7/s7_error.h"
#include "s7/s7_socket_posix.h"

// A small S7 client over ISO-on-TCP: connect to a CPU by rack and slot, read and write one
// variable of the inputs, outputs, flags or a data block. Every call returns 0 or a result code
// of s7_error.h; ErrorText turns it into words. One thread uses a client at a time.
namespace s7 {

enum Area : int { kAreaInputs = 0x81, kAreaOutputs = 0x82, kAreaFlags = 0x83, kAreaDataBlock = 0x84 };
enum WordLength : int { kWordLengthBit = 0x01, kWordLengthByte = 0x02 };
enum Parameter : int {
    kParamRemotePort = 2,
    kParamPingTimeout = 3,  // bounds the connect
    kParamSendTimeout = 4,
    kParamRecvTimeout = 5,
};

class Client {
public:
    static constexpr int kRequestedPduLength = 480;

    int SetParam(int parameter, std::int32_t value);
    int ConnectTo(const std::string& ipv4, int rack, int slot);
    // start is a byte offset for kWordLengthByte and a bit address (byte × 8 + bit) for
    // kWordLengthBit, whose amount must be 1. Larger byte amounts are split to fit the PDU.
    int ReadArea(int area, int db, int start, int amount, int word_length, void* buffer);
    int WriteArea(int area, int db, int start, int amount, int word_length, const void* buffer);
    void Disconnect();

    bool connected() const { return connected_; }
    // Reads away input left on the idle connection; a peer that closed its side, or a socket
    // that failed, ends the connection, so that the next request goes out on a new one.
    bool KeepsIdleConnection();
    // Whether the last ReadArea or WriteArea sent a request: when it failed, the CPU may have
    // carried it out, unless it answered with a refusal (the connection then stays).
    bool request_sent() const { return request_sent_; }
    int pdu_length() const { return pdu_length_; }

private:
    int Connect(const std::string& ipv4, int rack, int slot);
    int CheckTransfer(int area, int db, int start, int amount, int word_length, const void* buffer) const;
    // Sends a job and takes the S7 PDU of the answer from reply_; a missing answer is a job
    // time-out, and any transport failure drops the connection, whose stream is then unreliable.
    int Exchange(const std::vector<std::uint8_t>& request, std::uint16_t reference, std::span<const std::uint8_t>* pdu);
    int ReceiveFrame(std::int64_t deadline, std::span<const std::uint8_t>* payload);
    int Fail(int code);

    Socket socket_;
    std::vector<std::uint8_t> reply_;
    std::uint16_t remote_port_ = 102;
    int connect_timeout_ms_ = 3000;
    int send_timeout_ms_ = 500;
    int recv_timeout_ms_ = 3000;
    std::uint16_t reference_ = 0;
    // The reference of the connection's first job, its PDU negotiation.
    std::uint16_t first_reference_ = 0;
    int pdu_length_ = 0;
    bool connected_ = false;
    bool request_sent_ = false;
};

}  // namespace s7
