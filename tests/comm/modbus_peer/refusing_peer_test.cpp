#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "support/fault_relay.h"

namespace {

// A PLC that answers reads but refuses the jog coil (exception 2): the refused release stays
// owed and is written again no faster than the device's error pause, over the one connection
// the lane opened; a refusal is an answer, not a broken link.
TEST(RefusingModbusPeer, AnOwedReleaseIsPacedAndTheConnectionKept) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket"});
    ASSERT_TRUE(server.ready);
    FaultRelay relay(server.port);
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    HmiDevice device = TcpDevice(1, relay.port());
    device.poll_ms = 50;
    const int pause_ms = 100;  // max(poll_ms, 100)
    engine.Configure({device}, {PeerTag(1, 1, "4X10", 1), PeerTag(2, 1, "0X5000", 0)});
    hmi::IoResults results;
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return AllNewest(r, {1}); }));

    std::string error;
    ASSERT_NE(engine.QueueWrite(2, 1, error, true), 0u) << error;
    const std::uint64_t release = engine.QueueWrite(2, 0, error, true);
    ASSERT_NE(release, 0u) << error;
    results = {};
    ASSERT_TRUE(DrainUntil(engine, results, [&](const hmi::IoResults& r) { return FindCompletion(r, release); }));
    EXPECT_EQ(FindCompletion(results, release)->failure, hmi::IoFailure::kRefused)
        << FindCompletion(results, release)->error;

    const auto start = std::chrono::steady_clock::now();
    results = {};
    DrainUntil(
        engine, results, [](const hmi::IoResults&) { return false; }, 1000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int tries = 0;
    for (const hmi::WriteCompletion& c : results.completions) {
        if (c.command_id != release) continue;
        ++tries;
        EXPECT_EQ(c.failure, hmi::IoFailure::kRefused) << c.error;
    }
    EXPECT_GE(tries, 3) << "the release is still owed and tried again";
    EXPECT_LE(tries, static_cast<int>(seconds * 1000 / pause_ms) + 1);
    EXPECT_TRUE(AllNewest(results, {1})) << "the readable register is read between the tries";
    EXPECT_EQ(relay.accepted(), 1) << "a refusal keeps the session";
    engine.Stop();
}

}  // namespace
