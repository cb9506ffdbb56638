// S7, MC 3E and FINS devices polled and written by the engine's lanes, as production runs them.
#include <gtest/gtest.h>

#include <chrono>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/support/fake_plc_server.h"
#include "native_session_fixture.h"
#include "s7/s7_server_peer.h"
#include "support/scheduler_times.h"

namespace {

using namespace std::chrono_literals;

// The id has to equal the tag's `device_id` in `EngineTag`, which ties the two together in
// `Configure`. The short poll interval of 50 ms keeps the waits for readings brief.
HmiDevice EngineDevice(int transport, int port, int timeout_ms = 1000) {
    HmiDevice device = LoopbackDevice(transport, port, timeout_ms);
    device.id = 1;
    device.poll_ms = 50;
    return device;
}

HmiTag EngineTag(const std::string& address) {
    HmiTag tag = DeviceTag(address, kHmiValueUInt16);
    tag.id = 1;
    tag.device_id = 1;
    tag.source = kHmiSourceDevice;
    return tag;
}

// A written value comes back through the lane's next readings.
void WriteAndReadBack(int transport, int port, const std::string& address) {
    SCOPED_TRACE(address);
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    engine.Configure({EngineDevice(transport, port)}, {EngineTag(address)});
    hmi::IoResults results;
    // A good first reading is awaited before writing, so a device that cannot be reached fails
    // here with its own error text and not later as a lost write.
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return AllNewest(r, {1}); }))
        << (LastReading(results, 1) ? LastReading(results, 1)->error : "no reading");
    std::string error;
    const std::uint64_t id = engine.QueueWrite(1, 4321, error);
    // Id 0 means the write was not queued, with the reason in `error`; any other id is what its
    // completion is found by.
    ASSERT_NE(id, 0u) << error;
    // Starts afresh, so the wait below judges only what is drained from here on.
    results = {};
    // Both are needed: the completion shows that the write was carried out, the reading of 4321
    // that a poll saw its effect.
    ASSERT_TRUE(DrainUntil(engine, results, [&](const hmi::IoResults& r) {
        const hmi::TagReading* last = LastReading(r, 1);
        return FindCompletion(r, id) != nullptr && last != nullptr && last->value == 4321;
    }));
    EXPECT_EQ(FindCompletion(results, id)->error, "");
    engine.Stop();
}

// A fatal assertion inside `WriteAndReadBack` leaves only that helper, so the remaining transports
// are still tried after one fails.
TEST(NativePlcsThroughEngine, EachTransportIsPolledAndWritten) {
    S7ServerPeer s7;
    ASSERT_NE(s7.port, 0) << "node-snap7 server did not start (tools/install-peers.sh)";
    WriteAndReadBack(kHmiTransportS7Tcp, s7.port, "DB2.DBW40");
    FakePlcServer mc("mc/mc3e_server.py", "normal");
    WriteAndReadBack(kHmiTransportMc3eTcp, mc.port(), "D100");
    FakePlcServer fins("fins/fins_server.py", "normal");
    WriteAndReadBack(kHmiTransportFinsTcp, fins.port(), "D100");
}

// A server that never answers holds a lane in a transaction; stopping the engine must not wait
// for anything longer than that transaction's own deadline.
TEST(NativePlcsThroughEngine, StopDoesNotWaitOnASilentServer) {
    const struct {
        int transport;
        const char* script;
        const char* address;
    } cases[] = {{kHmiTransportMc3eTcp, "mc/mc3e_server.py", "D0"},
                 {kHmiTransportFinsTcp, "fins/fins_server.py", "D0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        FakePlcServer silent(c.script, "silent");
        hmi::IoEngine engine(hmi::CreateDeviceSession, {});
        engine.Configure({EngineDevice(c.transport, silent.port(), 300)}, {EngineTag(c.address)});
        hmi::IoResults results;
        // Waiting for a failed reading makes sure that the lane has already met the silent server.
        // With a 50 ms poll and a 300 ms time-out it is then likely to be inside a transaction
        // when the stop comes.
        ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return AllNewest(r, {1}, true); }));
        EXPECT_FALSE(LastReading(results, 1)->error.empty());
        const UnloadedStopwatch stop;
        engine.Stop();
        // The bound is well above the 300 ms deadline, so it allows for a slow machine but not for
        // a stop that hangs.
        EXPECT_LT(stop.Elapsed(), 2s);
    }
}

}  // namespace
