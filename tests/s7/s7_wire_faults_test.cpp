/*
 * Feeds the S7 client hand-made replies, silence and closed connections, and checks the error text
 * and whether the client stays connected. A ScriptedServer listens on a loopback port and plays
 * the CPU on its own thread: it answers the two connection frames, then passes each job to the
 * test's callback and sends back what that returns. The callbacks build their replies with Ack and
 * damage them where needed. Malformed replies and timeouts must drop the connection, while
 * well-formed refusals must keep it. Each server takes one connection, so every case starts a new
 * server and a new client.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "s7/s7_client.h"
#include "support/scheduler_times.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A one-connection server in this process: it confirms the ISO connection and the PDU size as
// a CPU does, then answers each job with what `answer` makes of the request (nothing = silence).
class ScriptedServer {
public:
    // kSilentAtConnect never confirms the first frame, kSilentAfterConnect completes both
    // confirmations but ignores the jobs, and kScripted passes the jobs to the callback.
    enum class Stage { kSilentAtConnect, kSilentAfterConnect, kScripted };

    // kScripted needs a callback, because calling an empty std::function throws on the server
    // thread. The default serves the silent stages only.
    ScriptedServer(Stage stage, std::function<Bytes(const Bytes&)> answer = {})
        : stage_(stage), answer_(std::move(answer)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port in the address is left 0, so the kernel picks a free one and getsockname below
        // reads it back.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The thread starts last because Serve uses the listener and the callback. The socket
        // already listens, so a client may connect before accept is reached.
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() {
        // Shutting the sockets down wakes the thread from a blocking accept or recv, so that join
        // can return. The descriptors are closed only after the join, when the thread no longer
        // uses them.
        shutdown(listener_, SHUT_RDWR);
        if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        if (connection_ >= 0) close(connection_);
    }
    int port() const { return port_; }

private:
    // Reads one whole frame. Bytes 2 and 3 hold the total length, high byte first and including
    // these 4 bytes: 0x00 0x24 means 36, so 32 more are read. False means a closed connection, an
    // error or a length without a body.
    bool ReadFrame(Bytes* frame) {
        frame->assign(4, 0);
        if (recv(connection_, frame->data(), 4, MSG_WAITALL) != 4) return false;
        const std::size_t length = static_cast<std::size_t>((*frame)[2] << 8 | (*frame)[3]);
        frame->resize(length);
        // The length is tested first because length - 4 is unsigned and would wrap to a huge count
        // for a shorter frame.
        return length > 4 &&
               recv(connection_, frame->data() + 4, length - 4, MSG_WAITALL) == static_cast<ssize_t>(length - 4);
    }
    // MSG_NOSIGNAL keeps a client that has already gone from ending the test process with SIGPIPE.
    void Send(const Bytes& bytes) { send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    void Serve() {
        connection_ = accept(listener_, nullptr, nullptr);
        if (connection_ < 0) return;
        Bytes frame;
        // Draining instead of returning keeps on reading until the client gives up, so the client
        // meets silence.
        if (!ReadFrame(&frame) || stage_ == Stage::kSilentAtConnect) return Drain();
        Send({0x03, 0x00, 0x00, 0x16, 0x11, 0xD0, 0x00, 0x01, 0x00, 0x01, 0x00,
              0xC0, 0x01, 0x0A, 0xC1, 0x02, 0x01, 0x00, 0xC2, 0x02, 0x01, 0x02});
        if (!ReadFrame(&frame)) return;
        // Bytes 11 and 12 echo the reference of the client's request. The last two bytes, 0x01E0,
        // grant a PDU of 480 bytes.
        Send({0x03, 0x00, 0x00, 0x1B, 0x02, 0xF0, 0x80, 0x32, 0x03, 0x00, 0x00, frame[11], frame[12], 0x00,
              0x08, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01,      0xE0});
        while (ReadFrame(&frame)) {
            if (stage_ == Stage::kSilentAfterConnect) continue;
            const Bytes reply = answer_(frame);
            // An empty reply closes the connection in both directions and ends the thread; silence
            // is what kSilentAfterConnect is for.
            if (reply.empty()) return (void)shutdown(connection_, SHUT_RDWR);
            Send(reply);
        }
    }
    void Drain() {
        Bytes frame;
        while (ReadFrame(&frame)) {
        }
    }

    Stage stage_;
    std::function<Bytes(const Bytes&)> answer_;
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// An acknowledgement frame for the request: S7 header with the request's reference, then
// parameter and data sections; the lengths in the header are the sections' own unless given.
Bytes Ack(const Bytes& request, const Bytes& parameters, const Bytes& data, int parameter_length = -1,
          int data_length = -1) {
    // A given length changes only the header field, not the bytes that follow, so a test can
    // announce 200 parameter bytes while sending 2.
    const int p = parameter_length < 0 ? static_cast<int>(parameters.size()) : parameter_length;
    const int d = data_length < 0 ? static_cast<int>(data.size()) : data_length;
    Bytes frame = {0x03,
                   0x00,
                   0x00,
                   0x00,
                   0x02,
                   0xF0,
                   0x80,
                   0x32,
                   0x03,
                   0x00,
                   0x00,
                   request[11],
                   request[12],
                   static_cast<std::uint8_t>(p >> 8),
                   static_cast<std::uint8_t>(p),
                   static_cast<std::uint8_t>(d >> 8),
                   static_cast<std::uint8_t>(d),
                   0x00,
                   0x00};
    for (const Bytes* section : {&parameters, &data})
        for (const std::uint8_t byte : *section) frame.push_back(byte);
    // The frame length is known only once both sections are appended: 19 header bytes, 2 of
    // parameters and 6 of data give 27, or 0x00 0x1B.
    frame[2] = static_cast<std::uint8_t>(frame.size() >> 8);
    frame[3] = static_cast<std::uint8_t>(frame.size());
    return frame;
}

// The port and timeouts are set before ConnectTo, so that they apply to the connecting itself. A
// failure is recorded without stopping the calling test.
void Connect(s7::Client& client, const ScriptedServer& server, int timeout_ms = 2000) {
    client.SetParam(s7::kParamRemotePort, server.port());
    client.SetParam(s7::kParamPingTimeout, timeout_ms);
    client.SetParam(s7::kParamRecvTimeout, timeout_ms);
    EXPECT_EQ(client.ConnectTo("127.0.0.1", 0, 1), 0);
}

// Most cases spoil one detail of a good reply to a two-byte read, {0x04, 0x01} with {0xFF, 0x04,
// 0x00, 0x10, 1, 2}. The item length counts bits: 0x0010 is 16 bits, two bytes.
TEST(S7WireFaults, MalformedReadRepliesAreInvalidAnswersAndDropTheConnection) {
    struct Case {
        const char* what;
        std::function<Bytes(const Bytes&)> answer;
    } cases[] = {
        {"other reference",
         [](const Bytes& r) {
             Bytes a = Ack(r, {0x04, 0x01}, {0xFF, 0x04, 0x00, 0x10, 1, 2});
             // Flipping one bit of the echoed reference guarantees that it differs, whatever
             // number the client chose.
             a[12] ^= 1;
             return a;
         }},
        {"parameter length past the end",
         [](const Bytes& r) {
             return Ack(r, {0x04, 0x01}, {0xFF, 0x04, 0x00, 0x10, 1, 2}, 200);
         }},
        {"data length past the end",
         [](const Bytes& r) {
             return Ack(r, {0x04, 0x01}, {0xFF, 0x04, 0x00, 0x10, 1, 2}, -1, 60000);
         }},
        {"two items announced",
         [](const Bytes& r) {
             return Ack(r, {0x04, 0x02}, {0xFF, 0x04, 0x00, 0x10, 1, 2});
         }},
        {"item length longer than the data",
         [](const Bytes& r) {
             // 0x7FF8 is 32760 bits, or 4095 bytes, where only two follow.
             return Ack(r, {0x04, 0x01}, {0xFF, 0x04, 0x7F, 0xF8, 1, 2});
         }},
        {"fewer bytes than asked",
         [](const Bytes& r) {
             return Ack(r, {0x04, 0x01}, {0xFF, 0x04, 0x00, 0x08, 1});
         }},
        {"cut data item header",
         [](const Bytes& r) {
             return Ack(r, {0x04, 0x01}, {0xFF, 0x04});
         }},
        {"unknown transport size",
         [](const Bytes& r) {
             return Ack(r, {0x04, 0x01}, {0xFF, 0x07, 0x00, 0x10, 1, 2});
         }},
        {"write answer to a read",
         [](const Bytes& r) {
             return Ack(r, {0x05, 0x01}, {0xFF});
         }},
        {"header only",
         [](const Bytes& r) {
             Bytes a = Ack(r, {}, {});
             // The cut leaves 15 of the 19 header bytes. Byte 3 is set to match, so the frame
             // arrives complete and only its content is too short.
             a.resize(15);
             a[3] = 15;
             return a;
         }},
    };
    for (const Case& c : cases) {
        ScriptedServer server(ScriptedServer::Stage::kScripted, c.answer);
        s7::Client client;
        Connect(client, server);
        std::uint8_t value[2] = {};
        const int result = client.ReadArea(s7::kAreaDataBlock, 1, 0, 2, s7::kWordLengthByte, value);
        EXPECT_EQ(s7::ErrorText(result), "CLI : invalid CPU answer") << c.what;
        EXPECT_FALSE(client.connected()) << c.what;
    }
}

// Each case refuses in one place only: a header error comes with the item code 0xFF, which means
// success, and an item refusal with a zero header error. Codes without a text of their own get the
// general one.
TEST(S7WireFaults, RefusalsInTheHeaderAndTheItemHaveTheirTexts) {
    struct Case {
        Bytes header_error;
        std::uint8_t item_code;
        const char* text;
    } cases[] = {
        {{0x81, 0x04}, 0xFF, "CPU : Function not available"},
        {{0xD2, 0x09}, 0xFF, "CPU : Item not available"},
        {{0x85, 0x00}, 0xFF, "CLI : function refused by CPU (Unknown error)"},
        {{0x00, 0x00}, 0x05, "CPU : Address out of range"},
        {{0x00, 0x00}, 0x06, "CPU : Invalid Transport size"},
        {{0x00, 0x00}, 0x07, "CPU : Data size mismatch"},
        {{0x00, 0x00}, 0x0A, "CPU : Item not available"},
        {{0x00, 0x00}, 0x03, "CLI : function refused by CPU (Unknown error)"},
    };
    for (const Case& c : cases) {
        ScriptedServer server(ScriptedServer::Stage::kScripted, [&c](const Bytes& r) {
            Bytes a = Ack(r, {0x05, 0x01}, {c.item_code});
            // Bytes 17 and 18 are the last two of the header that Ack builds, where it leaves
            // zeros for no error.
            a[17] = c.header_error[0];
            a[18] = c.header_error[1];
            return a;
        });
        s7::Client client;
        Connect(client, server);
        const std::uint8_t value = 1;
        EXPECT_EQ(s7::ErrorText(client.WriteArea(s7::kAreaFlags, 0, 3, 1, s7::kWordLengthBit, &value)), c.text);
        EXPECT_TRUE(client.connected()) << c.text;
    }
}

TEST(S7WireFaults, RequestBytesFollowTheProtocol) {
    // Declared before the server, so that it outlives the thread that writes to it.
    Bytes seen;
    ScriptedServer server(ScriptedServer::Stage::kScripted, [&seen](const Bytes& r) {
        seen = r;
        return Ack(r, {0x05, 0x01}, {0xFF});
    });
    s7::Client client;
    Connect(client, server);
    const std::uint8_t value = 7;  // any non-zero byte is ON
    // The assertion also guards the indexing below: without an answered request, seen could still
    // be empty.
    ASSERT_EQ(client.WriteArea(s7::kAreaDataBlock, 300, 65535 * 8 + 7, 1, s7::kWordLengthBit, &value), 0);
    // DB 300 appears as 0x01 0x2C and bit address 65535 * 8 + 7 = 524287 as 0x07 0xFF 0xFF. The
    // value 7 is sent as 0x01. The reference is the client's choice, so those two bytes are taken
    // from the request itself.
    const Bytes expected = {0x03,     0x00, 0x00, 0x24, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00, seen[11],
                            seen[12], 0x00, 0x0E, 0x00, 0x05, 0x05, 0x01, 0x12, 0x0A, 0x10, 0x01, 0x00,
                            0x01,     0x01, 0x2C, 0x84, 0x07, 0xFF, 0xFF, 0x00, 0x03, 0x00, 0x01, 0x01};
    EXPECT_EQ(seen, expected);
}

TEST(S7WireFaults, SilentServersCostNoMoreThanTheTimeOuts) {
    {
        ScriptedServer server(ScriptedServer::Stage::kSilentAtConnect);
        s7::Client client;
        client.SetParam(s7::kParamRemotePort, server.port());
        // The TCP connection succeeds at once because the socket listens, so the wait that must
        // end is the one for the first confirmation.
        client.SetParam(s7::kParamRecvTimeout, 200);
        const UnloadedStopwatch connect;
        const int result = client.ConnectTo("127.0.0.1", 0, 2);
        EXPECT_LT(connect.Elapsed(), std::chrono::seconds(2));
        EXPECT_EQ(s7::ErrorText(result), " ISO : Connection error TCP : Connection timed out");
        EXPECT_FALSE(client.connected());
    }
    {
        ScriptedServer server(ScriptedServer::Stage::kSilentAfterConnect);
        s7::Client client;
        // The short timeouts also cover the connecting, which this stage still answers; only the
        // read below goes unanswered.
        Connect(client, server, 200);
        std::uint8_t value[2] = {};
        const UnloadedStopwatch read;
        const int result = client.ReadArea(s7::kAreaFlags, 0, 0, 2, s7::kWordLengthByte, value);
        EXPECT_LT(read.Elapsed(), std::chrono::seconds(2));
        EXPECT_EQ(s7::ErrorText(result), "CLI : Job Timeout");
        EXPECT_FALSE(client.connected());
    }
}

TEST(S7WireFaults, ClosedPortsAndClosedConnectionsAreTcpFailures) {
    int closed_port = 0;
    {
        ScriptedServer server(ScriptedServer::Stage::kScripted, [](const Bytes&) { return Bytes{}; });
        // The port is kept beyond the block: once the server is destroyed nothing listens there,
        // and the later connect is refused.
        closed_port = server.port();
        s7::Client client;
        Connect(client, server);
        std::uint8_t value[2] = {};
        EXPECT_EQ(s7::ErrorText(client.ReadArea(s7::kAreaFlags, 0, 0, 2, s7::kWordLengthByte, value)),
                  " TCP : Connection reset by peer");
        // The failed read has dropped the connection, so a second one reports that state instead
        // of another TCP error.
        EXPECT_EQ(s7::ErrorText(client.ReadArea(s7::kAreaFlags, 0, 0, 2, s7::kWordLengthByte, value)),
                  "CLI : Client not connected");
    }
    s7::Client client;
    client.SetParam(s7::kParamRemotePort, closed_port);
    EXPECT_EQ(s7::ErrorText(client.ConnectTo("127.0.0.1", 0, 2)), " TCP : Connection refused");
    // A wrong argument gives the parameter error instead of a TCP one: 8 in place of 0, then a
    // host name in place of a numeric address.
    EXPECT_EQ(client.ConnectTo("127.0.0.1", 8, 2), s7::kInvalidParams);
    EXPECT_EQ(client.ConnectTo("plc.local", 0, 2), s7::kInvalidParams);
}

}  // namespace
