#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/support/manual_lane_clock.h"
#include "support/fault_relay.h"

namespace {

// A PLC that answers reads but refuses the jog coil (exception 2): the refused release stays
// owed and is written again at the device's error pause, over the one connection the lane
// opened; a refusal is an answer, not a broken link. The lane runs on the test's clock, so the
// pause is counted exactly however busy the machine is.
TEST(RefusingModbusPeer, AnOwedReleaseIsPacedAndTheConnectionKept) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket"});
    ASSERT_TRUE(server.ready);
    FaultRelay relay(server.port);
    auto clock = std::make_shared<ManualLaneClock>();
    hmi::IoEngine engine(hmi::CreateDeviceSession, {}, clock);
    HmiDevice device = TcpDevice(1, relay.port());
    device.poll_ms = 50;
    const int pause_ms = 100;  // max(poll_ms, 100)
    engine.Configure({device}, {PeerTag(1, 1, "4X10", 1), PeerTag(2, 1, "0X5000", 0)});
    ASSERT_TRUE(clock->Settle());
    ASSERT_TRUE(AllNewest(engine.Drain(), {1}));

    std::string error;
    ASSERT_NE(engine.QueueWrite(2, 1, error, true), 0u) << error;
    const std::uint64_t release = engine.QueueWrite(2, 0, error, true);
    ASSERT_NE(release, 0u) << error;
    ASSERT_TRUE(clock->Advance(0));
    hmi::IoResults results = engine.Drain();
    ASSERT_NE(FindCompletion(results, release), nullptr);
    EXPECT_EQ(FindCompletion(results, release)->failure, hmi::IoFailure::kRefused)
        << FindCompletion(results, release)->error;

    int tries = 0;
    bool read_between = true;
    for (int ms = 10; ms <= 1000; ms += 10) {
        ASSERT_TRUE(clock->Advance(10));
        results = engine.Drain();
        for (const hmi::WriteCompletion& c : results.completions) {
            if (c.command_id != release) continue;
            ++tries;
            EXPECT_EQ(c.failure, hmi::IoFailure::kRefused) << c.error;
            EXPECT_EQ(ms % pause_ms, 0) << "tried again " << ms << " ms after the refusal";
        }
        if (ms % pause_ms == pause_ms / 2) read_between &= AllNewest(results, {1});
    }
    EXPECT_EQ(tries, 1000 / pause_ms) << "the release is still owed and tried again at its pause";
    EXPECT_TRUE(read_between) << "the readable register is read between the tries";
    EXPECT_EQ(relay.accepted(), 1) << "a refusal keeps the session";
    engine.Stop();
}

}  // namespace
