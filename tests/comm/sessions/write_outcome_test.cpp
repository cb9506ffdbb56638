#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "comm/device_session.h"
#include "comm/support/fake_plc_server.h"
#include "modbus/peer_process.h"
#include "native_session_fixture.h"
#include "opcua/opcua_test_peer.h"
#include "s7/s7_server_peer.h"
#include "support/fault_relay.h"

namespace {

// One transport against its real peer: a tag the peer writes, and a tag whose writes the peer
// (or a second one, started in a refusing mode) answers with a refusal.
struct OutcomeTransport {
    const char* name;
    int transport;
    std::function<std::shared_ptr<void>(int& port)> start;
    std::function<std::shared_ptr<void>(int& port)> start_refusing;
    HmiTag tag;
    HmiTag refused_tag;
};

template <typename Peer>
std::shared_ptr<void> StartedPeer(std::shared_ptr<Peer> peer, int port, int& out) {
    out = port;
    return peer;
}

std::shared_ptr<void> OutcomePymodbus(int& port) {
    auto peer = std::make_shared<PymodbusPeer>(
        std::vector<std::string>{"--transport", "tcp", "--framer", "socket", "--port", "0"});
    return StartedPeer(peer, peer->ready ? peer->port : 0, port);
}

std::shared_ptr<void> OutcomeFakePlc(const char* script, const char* mode, int& port) {
    auto peer = std::make_shared<FakePlcServer>(script, mode);
    return StartedPeer(peer, peer->port(), port);
}

std::shared_ptr<void> OutcomeS7(int& port) {
    auto peer = std::make_shared<S7ServerPeer>();
    return StartedPeer(peer, peer->port, port);
}

struct OutcomeOpcPeer {
    TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    OpcUaTestServer server{identity};
};

std::shared_ptr<void> OutcomeOpc(int& port) {
    auto peer = std::make_shared<OutcomeOpcPeer>();
    return StartedPeer(peer, peer->server.ready() ? peer->server.port() : 0, port);
}

std::vector<OutcomeTransport> OutcomeTransports() {
    return {
        {"Modbus TCP", kHmiTransportModbusTcp, OutcomePymodbus, nullptr, DeviceTag("4X10", kHmiValueInt16),
         DeviceTag("4X5000", kHmiValueInt16)},
        {"OPC UA", kHmiTransportOpcUa, OutcomeOpc, nullptr, DeviceTag("ns=1;s=Demo.Int32", kHmiValueInt32),
         DeviceTag("ns=1;s=Demo.ReadOnly", kHmiValueInt32)},
        {"S7", kHmiTransportS7Tcp, OutcomeS7, nullptr, DeviceTag("DB1.DBW0", kHmiValueInt16),
         DeviceTag("DB9.DBW0", kHmiValueInt16)},
        {"MC 3E", kHmiTransportMc3eTcp, [](int& port) { return OutcomeFakePlc("mc/mc3e_server.py", "normal", port); },
         [](int& port) { return OutcomeFakePlc("mc/mc3e_server.py", "endcode=85", port); },
         DeviceTag("D100", kHmiValueInt16), DeviceTag("D100", kHmiValueInt16)},
        {"FINS", kHmiTransportFinsTcp, [](int& port) { return OutcomeFakePlc("fins/fins_server.py", "normal", port); },
         [](int& port) { return OutcomeFakePlc("fins/fins_server.py", "endcode=0401", port); },
         DeviceTag("D100", kHmiValueInt16), DeviceTag("D100", kHmiValueInt16)},
    };
}

HmiDevice OutcomeDevice(const OutcomeTransport& t, int port) {
    HmiDevice device = LoopbackDevice(t.transport, port, 1500);
    device.station = 1;
    device.opc_allow_unsecured = true;
    return device;
}

// How far a write got decides what the operator is told: a request that left and got no answer
// has an unknown result; one the device refused or that never left failed. A refusal is an
// answer over a sound link: the session keeps its connection.
TEST(SessionWriteOutcome, EveryTransportTellsHowFarAWriteGot) {
    for (const OutcomeTransport& t : OutcomeTransports()) {
        SCOPED_TRACE(t.name);
        int port = 0;
        const std::shared_ptr<void> peer = t.start(port);
        ASSERT_NE(port, 0) << "peer did not start";

        // Sent and not answered: the link stalls after the request has a connection.
        {
            FaultRelay relay(port);
            auto session = hmi::CreateDeviceSession(OutcomeDevice(t, relay.port()));
            ASSERT_EQ(session->Read(t.tag).error, "");
            relay.Stall(true);
            const hmi::IoReply reply = session->WriteValue(t.tag, 7);
            EXPECT_NE(reply.error, "");
            EXPECT_EQ(reply.failure, hmi::IoFailure::kUnanswered) << reply.error;
        }
        // Never sent: nobody listens, or a check refuses it before the wire.
        {
            int closed = 0;
            { closed = FaultRelay(port).port(); }
            auto session = hmi::CreateDeviceSession(OutcomeDevice(t, closed));
            const hmi::IoReply reply = session->WriteValue(t.tag, 7);
            EXPECT_NE(reply.error, "");
            EXPECT_EQ(reply.failure, hmi::IoFailure::kLinkDown) << reply.error;
            HmiTag read_only = t.tag;
            read_only.writable = false;
            const hmi::IoReply checked = hmi::CreateDeviceSession(OutcomeDevice(t, port))->WriteValue(read_only, 7);
            EXPECT_NE(checked.error, "");
            EXPECT_EQ(checked.failure, hmi::IoFailure::kNotSent) << checked.error;
        }
        // Refused twice on one connection.
        int refusing_port = port;
        const std::shared_ptr<void> refusing = t.start_refusing ? t.start_refusing(refusing_port) : nullptr;
        ASSERT_NE(refusing_port, 0);
        FaultRelay relay(refusing_port);
        auto session = hmi::CreateDeviceSession(OutcomeDevice(t, relay.port()));
        for (int i = 0; i < 2; ++i) {
            const hmi::IoReply reply = session->WriteValue(t.refused_tag, 7);
            EXPECT_NE(reply.error, "");
            EXPECT_EQ(reply.failure, hmi::IoFailure::kRefused) << reply.error;
        }
        EXPECT_EQ(relay.accepted(), 1);
    }
}

}  // namespace
