// What a link or device may send besides its answers, against every TCP transport through a real
// lane with three tags: input between answers is read away before the next request, a peer that
// closes a connection costs no reading, and no value read for one address shows on another.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/support/fake_plc_server.h"
#include "native_session_fixture.h"
#include "opcua/opcua_test_peer.h"
#include "s7/s7_server_peer.h"

namespace {

using namespace std::chrono_literals;

struct Transport {
    const char* name;
    int transport;
    int handshakes;  // answers of a connection's set-up
    std::vector<std::string> addresses;
    // Whether its answers name their request (an id, a service id, a reference), so that an
    // earlier answer that comes after a request is told apart. MC 3E binary's do not.
    bool answers_named = true;
    bool secured = false;          // OPC UA signed and encrypted
    int connections_per_open = 1;  // a secured OPC UA client asks the endpoints on a connection of its own
};

const Transport kTransports[] = {
    {"Modbus TCP", kHmiTransportModbusTcp, 0, {"4X1", "4X2", "4X3"}},
    {"MC 3E", kHmiTransportMc3eTcp, 0, {"D100", "D101", "D102"}, false},
    {"FINS", kHmiTransportFinsTcp, 1, {"D100", "D101", "D102"}},
    {"S7", kHmiTransportS7Tcp, 2, {"DB1.DBW0", "DB1.DBW2", "DB1.DBW4"}},
};

// OPC UA, unsecured and signed and encrypted, apart for its slower peer.
const Transport kOpcUaTransports[] = {
    // Acknowledge, channel, endpoints, session and its activation.
    {"OPC UA", kHmiTransportOpcUa, 5, {"ns=1;s=Lane.U1", "ns=1;s=Lane.U2", "ns=1;s=Lane.U3"}},
    // The endpoints' connection takes three answers; the secured one's set-up is within five.
    {"OPC UA secured", kHmiTransportOpcUa, 5, {"ns=1;s=Lane.U1", "ns=1;s=Lane.U2", "ns=1;s=Lane.U3"}, true, true, 2},
};

// The OPC UA server and the client's certificate files, made once for the table.
struct OpcUaFiles {
    std::string folder;
    std::unique_ptr<OpcUaTestServer> server;
    explicit OpcUaFiles(const TestIdentity& identity) : server(std::make_unique<OpcUaTestServer>(identity)) {
        folder = server->folder() + "/lane";
        std::filesystem::create_directories(folder);
        WriteWholeFile(folder + "/client.pem", identity.certificate);
        WriteWholeFile(folder + "/client.key", identity.private_key);
        WriteWholeFile(folder + "/server.pem", server->certificate());
    }
};

OpcUaFiles& OpcUaPeer() {
    static TestIdentity identity = MakeTestIdentity(kTestApplicationUri);
    static OpcUaFiles files(identity);
    return files;
}

// The transport's real peer; its port.
struct Peer {
    std::shared_ptr<void> process;
    int port = 0;
};

Peer StartPeer(const Transport& transport) {
    switch (transport.transport) {
    case kHmiTransportModbusTcp: {
        auto peer = std::make_shared<PymodbusPeer>(
            std::vector<std::string>{"--transport", "tcp", "--framer", "socket", "--port", "0"});
        return {peer, peer->ready ? peer->port : 0};
    }
    case kHmiTransportS7Tcp: {
        auto peer = std::make_shared<S7ServerPeer>();
        return {peer, peer->port};
    }
    case kHmiTransportOpcUa: {
        OpcUaFiles& files = OpcUaPeer();
        return {nullptr, files.server->port()};
    }
    default: {
        auto peer = std::make_shared<FakePlcServer>(
            transport.transport == kHmiTransportMc3eTcp ? "mc/mc3e_server.py" : "fins/fins_server.py", "normal");
        return {peer, peer->port()};
    }
    }
}

HmiDevice LaneDevice(const Transport& transport, int port) {
    HmiDevice device = LoopbackDevice(transport.transport, port, 1000);
    device.id = 1;
    device.poll_ms = 50;
    device.station = 1;
    device.opc_allow_unsecured = !transport.secured;
    if (transport.secured) {
        const std::string& folder = OpcUaPeer().folder;
        device.opc_security_mode = 1;
        device.opc_certificate = folder + "/client.pem";
        device.opc_private_key = folder + "/client.key";
        device.opc_trusted_server = folder + "/server.pem";
        device.opc_application_uri = kTestApplicationUri;
    }
    return device;
}

std::vector<HmiTag> LaneTags(const Transport& transport) {
    std::vector<HmiTag> tags;
    for (std::size_t i = 0; i < transport.addresses.size(); ++i) {
        HmiTag tag = DeviceTag(transport.addresses[i], kHmiValueUInt16);
        tag.id = static_cast<int>(i + 1);
        tag.device_id = 1;
        tag.source = kHmiSourceDevice;
        tags.push_back(tag);
    }
    return tags;
}

// Each tag's value, written through a lane on a plain connection so that every address holds
// its own.
bool SeedValues(const Transport& transport, int port, const std::vector<double>& values) {
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    engine.Configure({LaneDevice(transport, port)}, LaneTags(transport));
    hmi::IoResults results;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string error;
        const std::uint64_t id = engine.QueueWrite(static_cast<int>(i + 1), values[i], error);
        if (id == 0) return false;
        if (!DrainUntil(engine, results, [&](const hmi::IoResults& r) { return FindCompletion(r, id) != nullptr; }))
            return false;
        if (!FindCompletion(results, id)->error.empty()) return false;
    }
    engine.Stop();
    return true;
}

// How many connections the relay sees in a run.
enum class Connections { kOne, kMany, kAny };

// The seeds of the randomized runs: two in the suite, more on request.
int RandomSeeds() {
    const char* asked = std::getenv("RIDIDOD_LINK_INPUT_SEEDS");
    return asked != nullptr ? std::max(1, std::atoi(asked)) : 2;
}

struct LinkRow {
    const char* mode;
    Connections connections;
};

const LinkRow kRows[] = {
    {"normal", Connections::kOne},       {"stray", Connections::kOne},       {"garbage", Connections::kOne},
    {"partial", Connections::kOne},      {"duplicate", Connections::kOne},   {"old", Connections::kOne},
    {"stray-before", Connections::kOne}, {"close-idle", Connections::kMany}, {"close-after", Connections::kMany},
};

// Polls through the relay for a while with a write queued in the middle: every reading good with
// its own address's value, the write carried out, and the connections the row makes.
void RunThroughRelay(const Transport& transport, int peer_port, const std::string& mode, Connections expected,
                     const std::vector<double>& values) {
    SCOPED_TRACE(std::string(transport.name) + ", " + mode);
    FakePlcServer relay(
        "unruly_link.py", mode,
        {"--upstream", std::to_string(peer_port), "--handshakes", std::to_string(transport.handshakes)});
    ASSERT_NE(relay.port(), 0);
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    engine.Configure({LaneDevice(transport, relay.port())}, LaneTags(transport));
    hmi::IoResults results;
    const auto readings_of = [&](int tag_id) {
        return std::count_if(results.readings.begin(), results.readings.end(),
                             [&](const hmi::TagReading& reading) { return reading.tag_id == tag_id; });
    };
    const auto each_read = [&](long times) {
        return [&, times](const hmi::IoResults&) {
            for (int id = 1; id <= 3; ++id)
                if (readings_of(id) < times) return false;
            return true;
        };
    };
    ASSERT_TRUE(DrainUntil(engine, results, each_read(6)));
    std::string error;
    const std::uint64_t write = engine.QueueWrite(3, values[2], error);
    ASSERT_NE(write, 0u) << error;
    ASSERT_TRUE(DrainUntil(engine, results, [&](const hmi::IoResults& r) {
        return FindCompletion(r, write) != nullptr && each_read(12)(r);
    }));
    engine.Stop();

    const hmi::WriteCompletion* completion = FindCompletion(results, write);
    EXPECT_EQ(completion->error, "");
    for (const hmi::TagReading& reading : results.readings) {
        ASSERT_GE(reading.tag_id, 1);
        ASSERT_LE(reading.tag_id, 3);
        EXPECT_EQ(reading.error, "") << "tag " << reading.tag_id;
        if (reading.error.empty()) {
            EXPECT_EQ(reading.value, values[static_cast<std::size_t>(reading.tag_id - 1)]) << "tag " << reading.tag_id;
        }
    }
    std::vector<std::string> lines = relay.Lines(100);
    const auto connections = std::count(lines.begin(), lines.end(), "ACCEPT");
    if (expected == Connections::kOne) {
        EXPECT_EQ(connections, transport.connections_per_open);
    }
    if (expected == Connections::kMany) {
        EXPECT_GT(connections, transport.connections_per_open);
    }
}

void RunEveryRow(const Transport& transport) {
    const std::vector<double> values = {1111, 2222, 3333};
    const Peer peer = StartPeer(transport);
    ASSERT_NE(peer.port, 0) << transport.name << " peer did not start";
    ASSERT_TRUE(SeedValues(transport, peer.port, values)) << transport.name;
    for (const LinkRow& row : kRows) RunThroughRelay(transport, peer.port, row.mode, row.connections, values);
    if (transport.answers_named) RunThroughRelay(transport, peer.port, "old-ahead", Connections::kOne, values);
}

TEST(LinkInputTable, EveryTransportReadsEveryAnswerWhateverComesBetween) {
    for (const Transport& transport : kTransports) RunEveryRow(transport);
}

TEST(LinkInputTable, OpcUaReadsEveryAnswerWhateverComesBetween) {
    for (const Transport& transport : kOpcUaTransports) RunEveryRow(transport);
}

// Every behaviour at random points, each answer's chosen by a seeded draw; more seeds on
// request through RIDIDOD_LINK_INPUT_SEEDS.
void RunRandomMix(const Transport& transport) {
    const std::vector<double> values = {1111, 2222, 3333};
    const Peer peer = StartPeer(transport);
    ASSERT_NE(peer.port, 0) << transport.name << " peer did not start";
    ASSERT_TRUE(SeedValues(transport, peer.port, values)) << transport.name;
    for (int seed = 1; seed <= RandomSeeds(); ++seed)
        RunThroughRelay(transport, peer.port, "random=" + std::to_string(seed), Connections::kAny, values);
}

TEST(LinkInputTable, ARandomMixOfBehavioursNeverCostsOrMixesAReading) {
    for (const Transport& transport : kTransports) RunRandomMix(transport);
}

TEST(LinkInputTable, OpcUaThroughARandomMixNeverCostsOrMixesAReading) {
    for (const Transport& transport : kOpcUaTransports) RunRandomMix(transport);
}

// A Modbus RTU device on a serial line behind a relay that puts noise, partial, repeated and old
// frames on the line: every reading good with its own register's value.
TEST(LinkInputTable, ASerialRtuLineReadsEveryAnswerThroughNoise) {
    const std::vector<double> values = {1111, 2222, 3333};
    const Transport rtu{"Modbus RTU", kHmiTransportModbusRtu, 0, {"4X1", "4X2", "4X3"}};
    std::vector<std::string> modes = {"normal",    "stray", "garbage",      "partial",
                                      "duplicate", "old",   "stray-before", "garbage-before"};
    for (int seed = 1; seed <= RandomSeeds(); ++seed) modes.push_back("random=" + std::to_string(seed));
    PtyPair client_line;
    PtyPair peer_line;
    ASSERT_TRUE(client_line.ready() && peer_line.ready()) << "socat made no pseudo-terminal pair";
    PymodbusPeer server(
        {"--transport", "serial", "--framer", "rtu", "--device", peer_line.peerEnd(), "--baudrate", "19200"});
    ASSERT_TRUE(server.ready) << "pymodbus RTU server did not start";
    HmiDevice device = LaneDevice(rtu, 0);
    device.serial_port = std::filesystem::canonical(client_line.libraryEnd()).string();
    device.baud = 19200;
    device.parity = 0;  // a pseudo-terminal takes no parity
    for (const std::string& mode : modes) {
        SCOPED_TRACE(mode);
        PeerProcess relay({"/usr/bin/python3", "-u", std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/unruly_link.py",
                           "--mode", mode, "--line", client_line.peerEnd(), peer_line.libraryEnd()});
        ASSERT_EQ(relay.readLine(10000), "READY 0");
        hmi::IoEngine engine(hmi::CreateDeviceSession, {});
        engine.Configure({device}, LaneTags(rtu));
        hmi::IoResults results;
        if (mode == "normal") {
            for (std::size_t i = 0; i < values.size(); ++i) {
                std::string error;
                const std::uint64_t id = engine.QueueWrite(static_cast<int>(i + 1), values[i], error);
                ASSERT_NE(id, 0u) << error;
                ASSERT_TRUE(DrainUntil(engine, results,
                                       [&](const hmi::IoResults& r) { return FindCompletion(r, id) != nullptr; }));
                ASSERT_EQ(FindCompletion(results, id)->error, "");
            }
            results = {};
        }
        const auto each_read = [&](const hmi::IoResults& r) {
            for (int id = 1; id <= 3; ++id) {
                if (std::count_if(r.readings.begin(), r.readings.end(),
                                  [&](const hmi::TagReading& reading) { return reading.tag_id == id; }) < 10)
                    return false;
            }
            return true;
        };
        ASSERT_TRUE(DrainUntil(engine, results, each_read, 15000));
        engine.Stop();
        for (const hmi::TagReading& reading : results.readings) {
            EXPECT_EQ(reading.error, "") << "tag " << reading.tag_id;
            if (reading.error.empty()) {
                EXPECT_EQ(reading.value, values[static_cast<std::size_t>(reading.tag_id - 1)])
                    << "tag " << reading.tag_id;
            }
        }
    }
}

}  // namespace
