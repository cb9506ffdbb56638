#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/engine/engine_test_support.h"
#include "comm/io_engine.h"
#include "model/records/all_records.h"
#include "opcua/opcua_binary.h"
#include "opcua/opcua_message_header.h"
#include "opcua/opcua_test_peer.h"
#include "runtime/device_online_rule.h"
#include "support/fault_relay.h"

namespace {

// Passes one connection at a time between a client and a server, keeping what the client sent
// on each connection.
class RecordingRelay {
public:
    explicit RecordingRelay(int target_port) : target_port_(target_port) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~RecordingRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::vector<std::vector<std::uint8_t>> Sent() {
        const std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }
    void Run() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 10) <= 0) continue;
            const int client = accept(listener_, nullptr, nullptr);
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = Loopback(target_port_);
            if (client >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
                {
                    const std::lock_guard lock(mutex_);
                    sent_.emplace_back();
                }
                Serve(client, server);
            }
            if (client >= 0) close(client);
            close(server);
        }
    }
    void Serve(int client, int server) {
        while (!stop_) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(ends, 2, 10) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (ends[i].revents == 0) continue;
                std::uint8_t buffer[4096];
                const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
                if (got <= 0 || write(ends[1 - i].fd, buffer, static_cast<std::size_t>(got)) != got) return;
                if (i == 0) {
                    const std::lock_guard lock(mutex_);
                    sent_.back().insert(sent_.back().end(), buffer, buffer + got);
                }
            }
        }
    }

    int target_port_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> sent_;
    std::thread thread_;
};

// The session time-out asked in the first CreateSession request among unsecured messages.
std::optional<double> RequestedSessionTimeout(const std::vector<std::uint8_t>& stream) {
    constexpr std::size_t kChunkHeader = 8;
    constexpr std::size_t kUnsecuredMessageHeader = 24;  // chunk header, channel, token, sequence, request
    for (std::size_t at = 0; at + kChunkHeader <= stream.size();) {
        opcua::BinaryReader chunk(stream.data() + at + 4, 4);
        const std::uint32_t size = chunk.U32();
        if (size < kChunkHeader || at + size > stream.size()) return std::nullopt;
        if (size > kUnsecuredMessageHeader && std::string(stream.begin() + at, stream.begin() + at + 3) == "MSG") {
            opcua::BinaryReader body(stream.data() + at + kUnsecuredMessageHeader, size - kUnsecuredMessageHeader);
            if (body.Node().numeric == opcua::encoding::CreateSessionRequest) {
                body.Node();  // authentication token
                body.I64();   // time stamp
                body.U32();   // request handle
                body.U32();   // diagnostics asked
                body.String();
                body.U32();  // time-out hint
                body.SkipExtensionObject();
                body.String();  // application uri
                body.String();  // product uri
                body.Localized();
                body.U32();  // application type
                body.String();
                body.String();
                body.StringArray();  // discovery urls
                body.String();       // server uri
                body.String();       // endpoint url
                body.String();       // session name
                body.Bytes();        // client nonce
                body.Bytes();        // client certificate
                return body.F64();
            }
        }
        at += size;
    }
    return std::nullopt;
}

HmiDevice OpcDevice(int port, int poll_ms, int timeout_ms) {
    HmiDevice device;
    device.id = 1;
    device.transport = kHmiTransportOpcUa;
    device.host = "127.0.0.1";
    device.tcp_port = port;
    device.timeout_ms = timeout_ms;
    device.poll_ms = poll_ms;
    device.opc_allow_unsecured = true;
    return device;
}

HmiTag Int32Tag() {
    HmiTag tag;
    tag.id = 1;
    tag.source = kHmiSourceDevice;
    tag.device_id = 1;
    tag.address = "ns=1;s=Demo.Int32";
    tag.value_type = kHmiValueInt32;
    return tag;
}

// The session asks for a time-out of two poll intervals and a request's time-out, so a poll never
// outwaits it, but not below a minute, which every server grants, nor above an hour.
TEST(OpcSessionTimeOut, TheSessionAsksForTwoPollsAndARequestKeptWithinAMinuteAndAnHour) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server(identity);
    ASSERT_TRUE(server.ready()) << "node-opcua server did not start";
    struct Case {
        int poll_ms;
        int timeout_ms;
        double asked_ms;
    };
    for (const Case c : {
             Case{100, 1000, 60000},        // far below the minute
             Case{29499, 1000, 60000},      // just below it
             Case{29500, 1000, 60000},      // on it
             Case{30000, 1000, 61000},      // above it
             Case{20000, 30000, 70000},     // the request's time-out counts
             Case{20000, 90000, 100000},    // ... as far as the session lets it wait
             Case{600000, 1000, 1201000},   // ten minutes
             Case{1799500, 1000, 3600000},  // on the hour
             Case{1800000, 1000, 3600000},  // past it
             Case{INT_MAX, 1000, 3600000},  // the longest poll there is
         }) {
        SCOPED_TRACE(std::to_string(c.poll_ms) + " ms poll, " + std::to_string(c.timeout_ms) + " ms time-out");
        RecordingRelay relay(server.port());
        auto session = hmi::CreateDeviceSession(OpcDevice(relay.port(), c.poll_ms, c.timeout_ms));
        const hmi::IoReply reply = session->Read(Int32Tag());
        EXPECT_EQ(reply.error, "");
        EXPECT_EQ(reply.value, -100000);
        std::optional<double> asked;
        for (const std::vector<std::uint8_t>& stream : relay.Sent())
            if (!asked) asked = RequestedSessionTimeout(stream);
        ASSERT_TRUE(asked.has_value()) << "no CreateSession request on the wire";
        EXPECT_EQ(*asked, c.asked_ms);
    }
}

// A server that drops sessions on its own, as one does once a poll is slower than the session's
// time-out: the poll that meets the dropped session fails as a link gone, never as a refusal,
// and the next one makes a new session, so the values come back without a stop and a start.
TEST(OpcSessionThroughEngine, ASessionTheServerDroppedIsMadeAgainAtTheNextPoll) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server(identity, "600000", "1200");
    ASSERT_TRUE(server.ready()) << "node-opcua server did not start";
    FaultRelay relay(server.port());
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    engine.Configure({OpcDevice(relay.port(), 100, 1000)}, {Int32Tag()});

    std::vector<hmi::TagReading> readings;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
    while (std::chrono::steady_clock::now() < until) {
        for (hmi::TagReading& reading : engine.Drain().readings) readings.push_back(std::move(reading));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    engine.Stop();

    std::size_t first_failure = readings.size();
    std::size_t good_after = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const hmi::TagReading& reading = readings[i];
        if (reading.error.empty()) {
            EXPECT_EQ(reading.value, -100000);
            if (i > first_failure) ++good_after;
            continue;
        }
        if (first_failure == readings.size()) first_failure = i;
        EXPECT_EQ(reading.failure, hmi::IoFailure::kLinkDown) << reading.error;
        EXPECT_NE(reading.error.find("BadSession"), std::string::npos) << reading.error;
    }
    ASSERT_LT(first_failure, readings.size()) << "the server dropped no session";
    EXPECT_GT(good_after, 0u) << "the values came back";
    EXPECT_GE(relay.accepted(), 3) << "each dropped session was made again";
}

// A poll slower than the server keeps its sessions meets a dropped session at every other poll:
// that poll fails as a link gone, the next makes a new session and reads, so the values keep
// coming and the device never shows offline, with no stop and start.
TEST(OpcSessionThroughEngine, APollSlowerThanTheServerKeepsSessionsStillReads) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server(identity, "600000", "1000");
    ASSERT_TRUE(server.ready()) << "node-opcua server did not start";
    FaultRelay relay(server.port());
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    const HmiDevice device = OpcDevice(relay.port(), 1500, 1000);
    engine.Configure({device}, {Int32Tag()});

    std::vector<hmi::TagReading> readings;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(7000);
    while (std::chrono::steady_clock::now() < until) {
        for (hmi::TagReading& reading : engine.Drain().readings) readings.push_back(std::move(reading));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    engine.Stop();

    HmiDevice shown = device;
    int failures = 0;
    int good = 0;
    int dropped = 0;
    for (const hmi::TagReading& reading : readings) {
        hmi::ApplyDeviceReading(shown, failures, reading);
        if (reading.error.empty()) {
            EXPECT_EQ(reading.value, -100000);
            ++good;
        } else {
            ++dropped;
            EXPECT_EQ(reading.failure, hmi::IoFailure::kLinkDown) << reading.error;
            EXPECT_NE(reading.error.find("BadSession"), std::string::npos) << reading.error;
        }
        if (good > 0) EXPECT_TRUE(shown.online) << reading.error;
    }
    EXPECT_GE(dropped, 1) << "no poll met a dropped session";
    EXPECT_GE(good, 3) << "the values did not keep coming";
    EXPECT_GE(relay.accepted(), good) << "each good poll after a drop came over a new session";
}

}  // namespace
