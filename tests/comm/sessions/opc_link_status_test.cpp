// An OPC UA server that takes a value from a device of its own says so in the node's status:
// the device shown through the runtime follows what the server says of that link, for reads and
// writes alike, over the one session it keeps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/support/manual_lane_clock.h"
#include "model/records/all_records.h"
#include "opcua/opcua_test_peer.h"
#include "runtime/runtime_test_host.h"
#include "runtime/runtime_tick.h"
#include "support/fault_relay.h"

namespace {

// The 100 ms poll interval matches the step by which the tests advance the manual clock, so one
// step makes one pass.
HmiDevice OpcDevice(int port) {
    HmiDevice device;
    device.id = 1;
    device.name = "OPC";
    device.transport = kHmiTransportOpcUa;
    device.host = "127.0.0.1";
    device.tcp_port = port;
    device.timeout_ms = 3000;
    device.poll_ms = 100;
    device.opc_allow_unsecured = true;
    device.status_text = "等待通信";
    return device;
}

// Counts changes of the online state, not passes, so a device that flickers is told apart from one
// that stays as it was.
struct Events {
    int online = 0;
    int offline = 0;
};

TEST(OpcLinkStatus, TheDeviceFollowsWhatTheServerSaysOfItsLinkReadAndWriteAlike) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server(identity);
    ASSERT_TRUE(server.ready()) << "node-opcua server did not start";
    // Only the engine goes through the relay. The control session connects to the server directly,
    // so its connection does not enter the count checked at the end.
    FaultRelay relay(server.port());
    // The server's own link is set out of band, as its device would change it.
    const auto control = hmi::CreateDeviceSession(OpcDevice(server.port()));
    // A fatal assertion in a lambda returns from the lambda only; the test itself goes on after a
    // failed `set_link`.
    const auto set_link = [&](std::uint32_t status) {
        ASSERT_EQ(control->WriteValue(PeerTag(2, 1, "ns=1;s=Link.Status", kHmiValueUInt32), status).error, "");
    };

    RuntimeFixture fixture;
    fixture.model.devices = {OpcDevice(relay.port())};
    fixture.model.tags = {PeerTag(1, 1, "ns=1;s=Link.Int32", kHmiValueInt32)};
    auto clock = std::make_shared<ManualLaneClock>();
    hmi::IoEngine engine(hmi::CreateDeviceSession, nullptr, clock);
    // A reference into the model's vector, valid only while no device is added or removed. The
    // passes are applied to this same object, so its state can be read directly.
    HmiDevice& device = fixture.model.devices[0];
    Events events;
    std::vector<hmi::TagReading> readings;
    std::vector<hmi::WriteCompletion> completions;
    const auto gather = [&] {
        hmi::IoResults results = engine.Drain();
        for (const hmi::DevicePass& pass : results.passes) {
            // Taken before the pass is applied, since `ApplyPassToDevice` may change it; the
            // difference between the two is the event that is counted.
            const bool was_online = device.online;
            hmi::ApplyPassToDevice(fixture.model, fixture.state, fixture.host, device, pass);
            events.online += !was_online && device.online;
            events.offline += was_online && !device.online;
        }
        for (hmi::TagReading& reading : results.readings) readings.push_back(std::move(reading));
        for (hmi::WriteCompletion& completion : results.completions) completions.push_back(std::move(completion));
    };
    const auto poll = [&](int passes) {
        for (int i = 0; i < passes; ++i) {
            // Time moves only here, so the number of passes does not depend on the speed of the
            // machine.
            ASSERT_TRUE(clock->Advance(100));
            gather();
        }
    };

    // The link has to be good before the engine starts, so that each round below begins with the
    // device online.
    set_link(0);
    engine.Configure(fixture.model.devices, fixture.model.tags);
    ASSERT_TRUE(clock->Settle());
    gather();
    ASSERT_TRUE(device.online) << device.status_text;
    // Coming online for the first time was counted as an event and must not be mistaken for a
    // recovery in the first round.
    events = {};

    struct Said {
        std::uint32_t status;
        const char* name;
    };
    const Said bad[] = {{0x80310000u, "BadNoCommunication"},
                        {0x80320000u, "BadWaitingForInitialData"},
                        {0x808D0000u, "BadOutOfService"}};
    for (const Said& said : bad) {
        SCOPED_TRACE(said.name);
        set_link(said.status);
        // Leaves room for exactly the three readings of the polls that follow, one tag read once
        // in each pass.
        readings.clear();
        poll(3);
        ASSERT_EQ(readings.size(), 3u);
        for (const hmi::TagReading& reading : readings) {
            EXPECT_EQ(reading.failure, hmi::IoFailure::kTargetSilent) << reading.error;
            EXPECT_NE(reading.error.find(said.name), std::string::npos) << reading.error;
        }
        EXPECT_FALSE(device.online) << "the third silent reading takes the device offline";
        // Exactly one event over three silent passes: the device went offline once and did not
        // come back in between.
        EXPECT_EQ(events.offline, 1);

        std::string error;
        // The write is queued while the device shows offline. It must still be accepted and fail
        // with the server's own status, as the readings did.
        const std::uint64_t id = engine.QueueWrite(1, 7, error);
        ASSERT_NE(id, 0u) << error;
        // Advancing by zero lets the lane take up the queued write without moving time on to the
        // next poll.
        ASSERT_TRUE(clock->Advance(0));
        gather();
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].failure, hmi::IoFailure::kTargetSilent) << completions[0].error;
        EXPECT_NE(completions[0].error.find(said.name), std::string::npos) << completions[0].error;
        // The list is not reset by `gather`, so it is emptied here to keep the count of one valid
        // in the next round.
        completions.clear();

        set_link(0);
        // One good pass is enough to bring the device back, whereas going offline took three
        // silent ones.
        poll(1);
        EXPECT_TRUE(device.online) << device.status_text;
        EXPECT_EQ(events.online, 1);
        events = {};
    }
    const std::uint64_t id = [&] {
        std::string error;
        return engine.QueueWrite(1, 7, error);
    }();
    ASSERT_TRUE(clock->Advance(0));
    gather();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].command_id, id);
    EXPECT_EQ(completions[0].error, "") << "a good link takes the write";
    // Three rounds of bad status, failed writes and recoveries all ran over the first connection.
    EXPECT_EQ(relay.accepted(), 1) << "what the server says of its link never costs the session";
}

// One node whose link is bad among good ones is that node's fault: the device comes online once
// and its line stays as it is, pass after pass, while the node shows its own status.
TEST(OpcLinkStatus, OneSilentNodeAmongGoodOnesLeavesTheDeviceOnline) {
    const TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server(identity);
    ASSERT_TRUE(server.ready()) << "node-opcua server did not start";
    const auto control = hmi::CreateDeviceSession(OpcDevice(server.port()));
    // Set through a separate session before the engine starts, so the node is already bad at the
    // first pass. Tag id 9 is not among the engine's tags and cannot be confused with them.
    ASSERT_EQ(control->WriteValue(PeerTag(9, 1, "ns=1;s=Link.Status", kHmiValueUInt32), 0x80310000u).error, "");

    RuntimeFixture fixture;
    fixture.model.devices = {OpcDevice(server.port())};
    fixture.model.tags = {PeerTag(1, 1, "ns=1;s=Demo.Int32", kHmiValueInt32),
                          PeerTag(2, 1, "ns=1;s=Link.Int32", kHmiValueInt32),
                          PeerTag(3, 1, "ns=1;s=Demo.Int16", kHmiValueInt16)};
    auto clock = std::make_shared<ManualLaneClock>();
    hmi::IoEngine engine(hmi::CreateDeviceSession, nullptr, clock);
    HmiDevice& device = fixture.model.devices[0];
    engine.Configure(fixture.model.devices, fixture.model.tags);
    ASSERT_TRUE(clock->Settle());
    int changes = 0;
    std::size_t passes = 0;
    std::vector<hmi::TagReading> silent;
    // Step 0 collects the pass made by `Settle`; the five later steps each advance one poll
    // interval first.
    for (int step = 0; step < 6; ++step) {
        if (step > 0) {
            ASSERT_TRUE(clock->Advance(100));
        }
        const hmi::IoResults results = engine.Drain();
        for (const hmi::TagReading& reading : results.readings)
            if (!reading.error.empty()) silent.push_back(reading);
        // `ApplyPassToDevice` reports whether the device line changed, so the sum is the number of
        // visible changes over all passes.
        for (const hmi::DevicePass& pass : results.passes)
            changes += hmi::ApplyPassToDevice(fixture.model, fixture.state, fixture.host, device, pass);
        passes += results.passes.size();
    }
    // Guards the check for a single change below, which would mean little after only one or two
    // passes.
    EXPECT_GE(passes, 5u);
    EXPECT_TRUE(device.online) << device.status_text;
    EXPECT_EQ(device.status_text, "在线");
    EXPECT_EQ(changes, 1) << "the device line changed without news";
    // Without this the loop below could pass by having nothing to look at.
    ASSERT_FALSE(silent.empty());
    for (const hmi::TagReading& reading : silent) {
        EXPECT_EQ(reading.tag_id, 2);
        EXPECT_NE(reading.error.find("BadNoCommunication"), std::string::npos) << reading.error;
    }
}

}  // namespace
