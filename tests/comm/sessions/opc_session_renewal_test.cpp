#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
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
        FaultRelay relay(server.port());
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

    // Until two sessions were dropped and made again and a value came after the first drop,
    // however slow the machine is today.
    hmi::IoResults results;
    DrainUntil(
        engine, results,
        [&](const hmi::IoResults& r) {
            const auto failed = std::find_if(r.readings.begin(), r.readings.end(),
                                             [](const hmi::TagReading& reading) { return !reading.error.empty(); });
            return relay.accepted() >= 3 && std::any_of(failed, r.readings.end(), [](const hmi::TagReading& reading) {
                       return reading.error.empty();
                   });
        },
        60000);
    engine.Stop();
    const std::vector<hmi::TagReading>& readings = results.readings;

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

    // Until a drop and three good polls came, however slow the machine is today.
    hmi::IoResults results;
    DrainUntil(
        engine, results,
        [](const hmi::IoResults& r) {
            const auto good = std::count_if(r.readings.begin(), r.readings.end(),
                                            [](const hmi::TagReading& reading) { return reading.error.empty(); });
            return good >= 3 && good < static_cast<std::ptrdiff_t>(r.readings.size());
        },
        60000);
    engine.Stop();
    const std::vector<hmi::TagReading>& readings = results.readings;

    HmiDevice shown = device;
    int failures = 0;
    bool answered = false;
    for (const hmi::DevicePass& pass : results.passes) {
        hmi::ApplyDevicePass(shown, failures, pass);
        answered |= pass.said == hmi::DeviceAnswer::kAnswered;
        if (answered) {
            EXPECT_TRUE(shown.online) << pass.error;
        }
    }
    int good = 0;
    int dropped = 0;
    for (const hmi::TagReading& reading : readings) {
        if (reading.error.empty()) {
            EXPECT_EQ(reading.value, -100000);
            ++good;
        } else {
            ++dropped;
            EXPECT_EQ(reading.failure, hmi::IoFailure::kLinkDown) << reading.error;
            EXPECT_NE(reading.error.find("BadSession"), std::string::npos) << reading.error;
        }
    }
    EXPECT_GE(dropped, 1) << "no poll met a dropped session";
    EXPECT_GE(good, 3) << "the values did not keep coming";
    EXPECT_GE(relay.accepted(), good) << "each good poll after a drop came over a new session";
}

}  // namespace
