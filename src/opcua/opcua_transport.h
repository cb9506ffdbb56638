#pragma once

#include <cstdint>
#include <string>

#include "opcua/opcua_socket.h"
#include "opcua/opcua_types.h"

namespace opcua {

// Buffer and message limits of one side of a connection; 0 means no limit where allowed.
struct TransportLimits {
    std::uint32_t receive_buffer = 0;
    std::uint32_t send_buffer = 0;
    std::uint32_t max_message = 0;
    std::uint32_t max_chunks = 0;
};

// The limits this client announces in its Hello, with both buffers of the given size.
TransportLimits OwnLimits(std::uint32_t buffer_size);

// One chunk as read from the wire, its 8-byte header included.
struct Chunk {
    char type[3] = {};
    char final = 0;
    ByteString bytes;
    bool Is(const char* name) const { return type[0] == name[0] && type[1] == name[1] && type[2] == name[2]; }
};

// The connection layer: Hello/Acknowledge, then whole chunks each way within the limits agreed.
class Transport {
public:
    // Connects and exchanges Hello/Acknowledge; an Error message from the server raises its code.
    void Open(const std::string& url, std::uint32_t buffer_size, Deadline deadline);
    void Send(const ByteString& chunk, Deadline deadline);
    // The next chunk; an Error message raises its code, an oversized chunk BadTcpMessageTooLarge.
    Chunk Receive(Deadline deadline);
    void Close() { socket_.Close(); }
    // Reads away input between answers, which answers no request yet to be sent; false when the
    // peer closed the connection.
    bool DiscardIdleInput() { return socket_.IsOpen() && socket_.DiscardPending(); }
    bool IsOpen() const { return socket_.IsOpen(); }

    // The server's limits from its Acknowledge: how large our chunks and messages may be.
    const TransportLimits& peer() const { return peer_; }
    const TransportLimits& own() const { return own_; }
    // Largest chunk this side may send.
    std::uint32_t send_chunk_size() const;

private:
    TcpSocket socket_;
    TransportLimits own_;
    TransportLimits peer_;
};

}  // namespace opcua
