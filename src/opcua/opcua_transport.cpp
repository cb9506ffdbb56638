#include "opcua/opcua_transport.h"

#include <algorithm>
#include <iterator>

#include "opcua/opcua_binary.h"
#include "opcua/opcua_endpoint_url.h"

namespace opcua {
namespace {

constexpr std::uint32_t kHeaderSize = 8;
constexpr std::uint32_t kMinimumBuffer = 8192;
constexpr std::size_t kMaxUrlBytes = 4096;

// Whether four bytes can begin a message: its type and chunk kind.
bool StartsMessage(const std::uint8_t* bytes) {
    static constexpr const char* kTypes[] = {"MSG", "OPN", "CLO", "ERR", "ACK"};
    const bool kind = bytes[3] == 'F' || bytes[3] == 'C' || bytes[3] == 'A';
    return kind && std::any_of(std::begin(kTypes), std::end(kTypes),
                               [&](const char* type) { return std::equal(type, type + 3, bytes); });
}

}  // namespace

TransportLimits OwnLimits(std::uint32_t buffer_size) {
    buffer_size = std::max(buffer_size, kMinimumBuffer);
    return {buffer_size, buffer_size, 16u * 1024 * 1024, 16u * 1024 * 1024 / kMinimumBuffer};
}

std::uint32_t Transport::send_chunk_size() const { return std::min(own_.send_buffer, peer_.receive_buffer); }

void Transport::Open(const std::string& url, std::uint32_t buffer_size, Deadline deadline) {
    EndpointUrl endpoint;
    if (url.size() > kMaxUrlBytes || !ParseEndpointUrl(url, endpoint)) throw Error(status::BadTcpEndpointUrlInvalid);
    socket_.Connect(endpoint.host, endpoint.port, deadline);

    own_ = OwnLimits(buffer_size);
    const TransportLimits& own = own_;
    BinaryWriter hello;
    hello.Raw("HELF", 4);
    hello.U32(0);
    hello.U32(0);  // protocol version
    hello.U32(own.receive_buffer);
    hello.U32(own.send_buffer);
    hello.U32(own.max_message);
    hello.U32(own.max_chunks);
    hello.String(url);
    hello.PatchU32(4, static_cast<std::uint32_t>(hello.size()));
    socket_.Send(hello.bytes().data(), hello.size(), deadline);

    const Chunk ack = Receive(deadline);
    if (!ack.Is("ACK")) throw Error(status::BadCommunicationError);
    BinaryReader reader(ack.bytes);
    reader.Skip(kHeaderSize);
    reader.U32();  // protocol version
    peer_.receive_buffer = reader.U32();
    peer_.send_buffer = reader.U32();
    peer_.max_message = reader.U32();
    peer_.max_chunks = reader.U32();
    if (peer_.receive_buffer < kMinimumBuffer || peer_.send_buffer < kMinimumBuffer ||
        peer_.send_buffer > own.receive_buffer)
        throw Error(status::BadConnectionRejected);
}

void Transport::Send(const ByteString& chunk, Deadline deadline) {
    if (chunk.size() > send_chunk_size()) throw Error(status::BadTcpMessageTooLarge);
    socket_.Send(chunk.data(), chunk.size(), deadline);
}

Chunk Transport::Receive(Deadline deadline) {
    Chunk chunk;
    chunk.bytes.resize(kHeaderSize);
    socket_.Receive(chunk.bytes.data(), kHeaderSize, deadline);
    // A stray byte on the line ahead of a message is skipped within the deadline.
    while (!StartsMessage(chunk.bytes.data())) {
        chunk.bytes.erase(chunk.bytes.begin());
        chunk.bytes.push_back(0);
        socket_.Receive(chunk.bytes.data() + kHeaderSize - 1, 1, deadline);
    }
    BinaryReader header(chunk.bytes);
    for (char& c : chunk.type) c = static_cast<char>(header.U8());
    chunk.final = static_cast<char>(header.U8());
    const std::uint32_t size = header.U32();
    if (size < kHeaderSize || size > own_.receive_buffer) throw Error(status::BadTcpMessageTooLarge);
    chunk.bytes.resize(size);
    socket_.Receive(chunk.bytes.data() + kHeaderSize, size - kHeaderSize, deadline);
    if (chunk.Is("ERR")) {
        BinaryReader reader(chunk.bytes);
        reader.Skip(kHeaderSize);
        const StatusCode code = reader.U32();
        throw Error(IsBad(code) ? code : status::BadCommunicationError);
    }
    return chunk;
}

}  // namespace opcua
