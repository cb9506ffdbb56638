#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "comm/engine/engine_test_support.h"
#include "comm/io_engine.h"
#include "model/records/all_records.h"
#include "opcua/opcua_test_peer.h"
#include "support/fault_relay.h"

namespace {

// A server that drops sessions on its own, as one does once a poll is slower than the session's
// time-out: the poll that meets the dropped session fails as a link gone, never as a refusal,
// and the next one makes a new session, so the values come back without a stop and a start.
TEST(OpcSessionThroughEngine, ASessionTheServerDroppedIsMadeAgainAtTheNextPoll) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server(identity, "600000", "1200");
    ASSERT_TRUE(server.ready()) << "node-opcua server did not start";
    FaultRelay relay(server.port());
    HmiDevice device;
    device.id = 1;
    device.transport = kHmiTransportOpcUa;
    device.host = "127.0.0.1";
    device.tcp_port = relay.port();
    device.timeout_ms = 1000;
    device.poll_ms = 100;
    device.opc_allow_unsecured = true;
    HmiTag tag;
    tag.id = 1;
    tag.source = kHmiSourceDevice;
    tag.device_id = 1;
    tag.address = "ns=1;s=Demo.Int32";
    tag.value_type = kHmiValueInt32;
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    engine.Configure({device}, {tag});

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

}  // namespace
