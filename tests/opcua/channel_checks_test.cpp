/*
 * Runs the real client over loopback against a server that replays a recorded conversation, whole
 * or with a few bytes changed. Converse makes the same calls in the recorded order and returns
 * their status names, so a test alters the stream and then compares names. The byte helpers find
 * chunks and patch their header fields; ReplayServer sends one chunk for each message it receives.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "opcua/opcua_client.h"
#include "opcua/opcua_node_id_text.h"
#include "opcua_test_peer.h"

using namespace opcua;

namespace {

// What node-opcua sent to our client, recorded through a relay, for: connect (None, anonymous),
// Read, Browse of the Objects folder, Write, disconnect. One chunk after the other: ACK, OPN,
// then one MSG answer per request. Our client asks the same in the same order, so it replays.
Bytes RecordedServerSide() {
    return ReadWholeFile(std::string(RIDIDOD_SOURCE_DIR) + "/fuzz/corpus/opcua_channel/connect_read_browse_write");
}

// A chunk starts with a three-letter type, a kind byte and a little-endian size that includes
// these 8 bytes. Adding the size leads to the next chunk, so sizes must be above zero. A tail
// shorter than 8 bytes gets no offset.
std::vector<std::size_t> ChunkOffsets(const Bytes& stream) {
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at + 8 <= stream.size();) {
        offsets.push_back(at);
        at += stream[at + 4] | stream[at + 5] << 8 | stream[at + 6] << 16 |
              static_cast<std::size_t>(stream[at + 7]) << 24;
    }
    return offsets;
}

// Writes little-endian in place: 8193 becomes 01 20 00 00. The four bytes must already exist.
void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const Bytes& bytes, std::size_t at) {
    // The top byte is widened to unsigned first, since shifting a promoted int by 24 could reach
    // its sign bit.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Reads one whole message of the client's: false when it closed or sent nothing in time.
bool ReadMessage(int connection) {
    Bytes message(8);
    for (std::size_t got = 0; got < message.size();) {
        pollfd fd{connection, POLLIN, 0};
        if (poll(&fd, 1, 5000) <= 0) return false;
        const ssize_t count = recv(connection, message.data() + got, message.size() - got, 0);
        if (count <= 0) return false;
        got += static_cast<std::size_t>(count);
        // The first reads ask for no more than the 8 header bytes, so got stops at exactly 8
        // before the buffer grows to the declared size. The lower bound keeps the buffer from
        // shrinking below what has arrived.
        if (got == 8) message.resize(std::max<std::size_t>(8, GetU32(message, 4)));
    }
    return true;
}

// A loopback server that answers the first client's every message with the next chunk of a fixed
// byte stream, as the recording's server did, then hangs up. Answers sent ahead would be input
// between requests, which the client reads away.
class ReplayServer {
public:
    explicit ReplayServer(Bytes stream) : stream_(std::move(stream)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port is still 0 here, so the system picks a free one and getsockname reads it back.
        bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Started last, when the listener and port are set. A client can connect before Serve
        // accepts, because the socket is already listening.
        thread_ = std::thread([this] { Serve(); });
    }
    ~ReplayServer() {
        // Wakes Serve if it still waits for a client. The descriptor is closed only after the
        // join, so the thread cannot use a closed one.
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }

private:
    void Serve() {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 10000) <= 0) return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        std::vector<std::size_t> at = ChunkOffsets(stream_);
        // The end of the stream serves as a final offset, which gives the last chunk a length as
        // well.
        at.push_back(stream_.size());
        for (std::size_t i = 0; i + 1 < at.size() && ReadMessage(connection); ++i)
            send(connection, stream_.data() + at[i], at[i + 1] - at[i], MSG_NOSIGNAL);
        // Tells the client that no more will come, while input is still read. Closing with unread
        // input could reset the connection and cost the client the last answer.
        shutdown(connection, SHUT_WR);
        char sink[4096];
        pollfd fd{connection, POLLIN, 0};
        while (poll(&fd, 1, 5000) > 0 && recv(connection, sink, sizeof sink, 0) > 0) {
        }
        close(connection);
    }

    Bytes stream_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

struct Outcome {
    std::string connect, read, browse, write;
};

Outcome Converse(const Bytes& stream) {
    // Declared before the client and so destroyed after it: the client's connection is gone by the
    // time the destructor joins the thread.
    ReplayServer server(stream);
    ClientConfig config;
    config.endpoint_url = server.url();
    // Shorter than the server's 5-second waits, so a missing answer shows as the client's timeout
    // and not as a hang-up.
    config.timeout_ms = 3000;
    config.buffer_size = 8192;
    Client client(config);
    Outcome outcome;
    // Later calls run even after a failure, to show what the client reports on a broken channel.
    outcome.connect = StatusName(client.Connect());
    NodeId node;
    ParseNodeId("ns=1;s=Demo.Int16Array", node);
    std::vector<DataValue> values;
    outcome.read = StatusName(client.Read({{node, attribute::Value, "1"}, {node, attribute::DataType, {}}}, values));
    BrowseResult browsed;
    outcome.browse = StatusName(client.Browse(NodeId::Numeric(85), 500, browsed));
    StatusCode written = status::Good;
    outcome.write = StatusName(client.Write(node, {}, Variant::Scalar(BuiltinType::Int16, 1), written));
    return outcome;
}

}  // namespace

TEST(OpcUaChannelChecks, TheRecordingReplaysCleanly) {
    const Bytes stream = RecordedServerSide();
    ASSERT_EQ(ChunkOffsets(stream).size(), 9u);
    const Outcome outcome = Converse(stream);
    EXPECT_EQ(outcome.connect, "Good");
    EXPECT_EQ(outcome.read, "Good");
    EXPECT_EQ(outcome.browse, "Good");
    EXPECT_EQ(outcome.write, "Good");
}

TEST(OpcUaChannelChecks, BrokenAnswersFailTheirCallAndCloseTheChannel) {
    // Positions in the result of ChunkOffsets. A new recording with a different number of answers
    // before the read would move kRead.
    constexpr std::size_t kAck = 0, kRead = 5;
    struct Case {
        const char* name;
        std::function<void(Bytes&, const std::vector<std::size_t>&)> spoil;
        const char* connect;
        const char* read;
    };
    // Offsets in a message chunk: 3 kind, 4 size, 8 channel id, 12 token id, 16 sequence number,
    // 20 request id. These headers take 24 bytes, so a size of 20 is too short. In the ACK, 12 and
    // 16 hold the server's receive and send buffer sizes. 8193 is one above the buffer_size set in
    // Converse.
    const Case cases[] = {
        {"sequence number skipped",
         [](Bytes& s, auto& at) { PutU32(s, at[kRead] + 16, GetU32(s, at[kRead] + 16) + 1); }, "Good",
         "BadSequenceNumberInvalid"},
        // Never taken as the answer: the read waits on for its own.
        {"answer to another request", [](Bytes& s, auto& at) { PutU32(s, at[kRead] + 20, 99); }, "Good", "BadTimeout"},
        {"other channel", [](Bytes& s, auto& at) { PutU32(s, at[kRead] + 8, 12345); }, "Good",
         "BadSecureChannelIdInvalid"},
        {"unknown token", [](Bytes& s, auto& at) { PutU32(s, at[kRead] + 12, 77); }, "Good", "BadSecurityChecksFailed"},
        {"chunk above our buffer", [](Bytes& s, auto& at) { PutU32(s, at[kRead] + 4, 8193); }, "Good",
         "BadTcpMessageTooLarge"},
        {"chunk shorter than its headers", [](Bytes& s, auto& at) { PutU32(s, at[kRead] + 4, 20); }, "Good",
         "BadDecodingError"},
        {"aborted message", [](Bytes& s, auto& at) { s[at[kRead] + 3] = 'A'; }, "Good", "BadCommunicationError"},
        // No message starts so: read as noise ahead of an answer that never comes.
        {"unknown chunk kind", [](Bytes& s, auto& at) { s[at[kRead] + 3] = 'X'; }, "Good", "BadTimeout"},
        {"server buffer below the minimum", [](Bytes& s, auto& at) { PutU32(s, at[kAck] + 12, 1000); },
         "BadConnectionRejected", "BadSecureChannelClosed"},
        {"server sends more than we receive", [](Bytes& s, auto& at) { PutU32(s, at[kAck] + 16, 70000); },
         "BadConnectionRejected", "BadSecureChannelClosed"},
        {"cut in the middle of the read answer", [](Bytes& s, auto& at) { s.resize(at[kRead] + 30); }, "Good",
         "BadConnectionClosed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = RecordedServerSide();
        // The offsets come from the intact stream, before the case changes a size or cuts the end.
        c.spoil(stream, ChunkOffsets(stream));
        const Outcome outcome = Converse(stream);
        EXPECT_EQ(outcome.connect, c.connect);
        EXPECT_EQ(outcome.read, c.read);
        // Nothing travels on a channel after it broke.
        EXPECT_EQ(outcome.browse, "BadSecureChannelClosed");
    }
}

TEST(OpcUaChannelChecks, AnErrorMessageEndsTheConnectionWithItsCode) {
    BinaryWriter error;
    error.Raw("ERRF", 4);
    // Holds the place of the size, which PatchU32 fills in once the length is known: 8 + 4 + 4 + 7
    // = 23 bytes.
    error.U32(0);
    error.U32(status::BadSecurityChecksFailed);
    error.String("refused");
    error.PatchU32(4, static_cast<std::uint32_t>(error.size()));
    // Here the error answers the client's very first message.
    EXPECT_EQ(Converse(error.bytes()).connect, "BadSecurityChecksFailed");
    Bytes stream = RecordedServerSide();
    const std::vector<std::size_t> at = ChunkOffsets(stream);
    // Keeps the ACK alone, so the error arrives in place of the answer to opening the channel.
    stream.resize(at[1]);
    stream.insert(stream.end(), error.bytes().begin(), error.bytes().end());
    EXPECT_EQ(Converse(stream).connect, "BadSecurityChecksFailed");
}
