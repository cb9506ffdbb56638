/*
 * Checks the I/O engine end to end over Modbus TCP against a pymodbus server in its own process.
 * Each test configures an engine with device and tag records, then watches two sides: the results
 * drained from the engine, and in most tests the server's log of requests, where a line such as
 * "REQ 1 6 10 3" is station, function, address and data. The tests cover value conversion, the
 * order and ageing of queued writes, the release of a held press at stop, and recovery after the
 * server is gone. Results pile up between drains, so a test clears its own copy before it waits
 * for newer readings.
 */
#include <gtest/gtest.h>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/support/manual_lane_clock.h"

namespace {

// The extra arguments go after the common ones; the request log is switched on for each server
// because the tests wait on its lines.
std::vector<std::string> TcpServerArguments(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"--transport", "tcp", "--framer", "socket", "--log-requests"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

TEST(ModbusTcpThroughEngine, ReadsEveryTypeAndWritesThroughTheCodecs) {
    PymodbusPeer server(TcpServerArguments());
    ASSERT_TRUE(server.ready);
    RequestLog log(server.process);
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    const HmiDevice device = TcpDevice(1, server.port);
    HmiTag scaled = PeerTag(4, 1, "3X7", 1, false);
    // The raw value 2007 at address 7 becomes 2007 * 0.1 = 200.7, which is compared with a
    // tolerance because 0.1 has no exact binary form.
    scaled.scale = 0.1;
    HmiTag swapped = PeerTag(5, 1, "4X20", 4);
    // Tags 2 and 5 read the same two registers, 1020 and 1021. The usual order gives 1020 * 65536
    // + 1021; this one takes the second register as the high word and gives 1021 * 65536 + 1020.
    swapped.word_order = 1;
    HmiTag text = PeerTag(6, 1, "4X100", 6);
    text.string_registers = 2;
    const std::vector<HmiTag> tags = {
        PeerTag(1, 1, "4X10", 1),  PeerTag(2, 1, "4X20", 4), PeerTag(3, 1, "0X3", 0), scaled, swapped, text,
        PeerTag(7, 1, "4X2999", 3)};
    engine.Configure({device}, tags);

    hmi::IoResults results;
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) {
        // Tag 7 can bring nothing but an error, so the wait asks just for some reading of it,
        // while tags 1 to 5 must have good ones.
        return LastReading(r, 7) != nullptr && AllNewest(r, {1, 2, 3, 4, 5});
    }));
    EXPECT_EQ(LastReading(results, 1)->value, 1010);
    EXPECT_EQ(LastReading(results, 2)->value, 1020.0 * 65536 + 1021);
    EXPECT_EQ(LastReading(results, 3)->value, 1);
    EXPECT_NEAR(LastReading(results, 4)->value, 200.7, 1e-9);
    EXPECT_EQ(LastReading(results, 5)->value, 1021.0 * 65536 + 1020);
    // Two registers from the last one do not exist: the device's exception reaches the tag.
    EXPECT_FALSE(LastReading(results, 7)->error.empty());

    std::string error;
    const std::string ab = "AB";
    const std::uint64_t swapped_write = engine.QueueWrite(5, 65538, error);
    const std::uint64_t text_write = engine.QueueWrite(6, 0, error, false, &ab);
    ASSERT_NE(swapped_write, 0u);
    ASSERT_NE(text_write, 0u) << error;
    // 65538 is 1 * 65536 + 2, so the high word is 1 and the low word 2; the swapped order sends
    // the low word first.
    ASSERT_TRUE(log.WaitFor("REQ 1 16 20 2 1"));
    // 'A' is 0x41 and 'B' is 0x42, packed into one register as 0x4142 = 16706. The text is shorter
    // than its two registers, so the second is sent as zero.
    ASSERT_TRUE(log.WaitFor("REQ 1 16 100 16706 0"));
    // No completion is lost by clearing here, since nothing has been drained after the writes were
    // queued. The wait then needs both the completion and a later reading that holds the new text.
    results = {};
    ASSERT_TRUE(DrainUntil(engine, results, [&](const hmi::IoResults& r) {
        const hmi::TagReading* read_back = LastReading(r, 6);
        return FindCompletion(r, text_write) && read_back != nullptr && read_back->text == "AB";
    }));
    EXPECT_EQ(FindCompletion(results, text_write)->text, "AB");
    EXPECT_EQ(FindCompletion(results, swapped_write)->error, "");
}

// Ten writes queued on one device go out in their order, and a due read is never put off by
// more than four of them. How many are queued when the lane looks depends on the scheduler, so
// the rule is checked, not one interleaving.
TEST(ModbusTcpThroughEngine, WireOrderOfQueuedWrites) {
    PymodbusPeer server(TcpServerArguments());
    ASSERT_TRUE(server.ready);
    RequestLog log(server.process);
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    HmiDevice device = TcpDevice(1, server.port);
    // With a minute between polls, the reads seen in this short test are the first poll and the
    // read-backs that follow writes.
    device.poll_ms = 60000;
    engine.Configure({device}, {PeerTag(1, 1, "4X10", 1)});
    ASSERT_TRUE(log.WaitFor("REQ 1 3 10 1"));
    std::string error;
    for (int value = 1; value <= 10; ++value) ASSERT_NE(engine.QueueWrite(1, value, error), 0u) << error;
    ASSERT_TRUE(log.WaitFor("REQ 1 6 10 10"));
    // The read-back comes after the write that was just waited for, so the log is gathered a
    // little longer before its last line is judged.
    log.Collect(100);
    const std::vector<std::string>& lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "REQ 1 3 10 1");
    EXPECT_EQ(lines.back(), "REQ 1 3 10 1") << "the last write is read back";
    int next_value = 1;
    int writes_in_a_row = 0;
    // A read resets the count of writes in a row, so W W W W R W passes and a fifth W before the R
    // fails. The writes must carry 1, 2, 3 and so on without gaps, which leaves next_value at 11
    // after ten of them.
    for (const std::string& line : lines) {
        if (line == "REQ 1 3 10 1") {
            writes_in_a_row = 0;
            continue;
        }
        EXPECT_EQ(line, "REQ 1 6 10 " + std::to_string(next_value));
        ++next_value;
        EXPECT_LE(++writes_in_a_row, 4) << "a due read waited behind more than four writes";
    }
    EXPECT_EQ(next_value, 11);
}

// Every answer takes a second: four writes are queued at once, and while the third is at the
// PLC the lane's clock passes the device's time-out of 3000 ms, so the fourth has waited too
// long and is refused unsent. The lane runs on the test's clock, so only the order of events
// decides, never how busy the machine is.
TEST(ModbusTcpThroughEngine, QueueAgeRefusalAgainstASlowServer) {
    PymodbusPeer server(TcpServerArguments({"--delay-ms", "1000"}));
    ASSERT_TRUE(server.ready);
    RequestLog log(server.process);
    auto clock = std::make_shared<ManualLaneClock>();
    hmi::IoEngine engine(hmi::CreateDeviceSession, {}, clock);
    HmiDevice device = TcpDevice(1, server.port);
    device.poll_ms = 60000;
    device.timeout_ms = 3000;
    engine.Configure({device}, {PeerTag(1, 1, "4X10", 1)});
    ASSERT_TRUE(clock->Settle());
    ASSERT_TRUE(AllNewest(engine.Drain(), {1}));
    std::string error;
    std::vector<std::uint64_t> ids;
    for (int value = 1; value <= 4; ++value) ids.push_back(engine.QueueWrite(1, value, error));
    // The clock may move only once the third write is on the wire. Moved earlier, it would age
    // that write in the queue as well; the server's delay keeps the answer away long enough to do
    // it here.
    ASSERT_TRUE(log.WaitFor("REQ 1 6 10 3"));
    clock->MoveOn(3001);
    ASSERT_TRUE(clock->Settle());
    const hmi::IoResults results = engine.Drain();
    // Time on the wire does not count as waiting: the third write was already sent when the clock
    // jumped by 3001 ms, and it still completes without error.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(FindCompletion(results, ids[i]), nullptr) << i;
        EXPECT_EQ(FindCompletion(results, ids[i])->error, "") << i;
    }
    ASSERT_NE(FindCompletion(results, ids[3]), nullptr);
    EXPECT_EQ(FindCompletion(results, ids[3])->error, "命令排队超时，已取消，未补执行");
    // The check that follows is for a request that must be absent, so late log lines are given
    // time to show up first.
    log.Collect(100);
    EXPECT_FALSE(log.Has("REQ 1 6 10 4"));
}

TEST(ModbusTcpThroughEngine, StopReleasesAHeldPressOnTheWire) {
    PymodbusPeer server(TcpServerArguments());
    ASSERT_TRUE(server.ready);
    RequestLog log(server.process);
    // Declared before the engine so that it outlives it: the callback holds a reference to this
    // list and the engine's destructor runs first.
    std::vector<hmi::WriteCompletion> released;
    hmi::IoEngine engine(hmi::CreateDeviceSession, [&](const hmi::WriteCompletion& c) { released.push_back(c); });
    engine.Configure({TcpDevice(1, server.port)}, {PeerTag(1, 1, "0X5", 0)});
    std::string error;
    // The last argument makes this a held press. The engine then owes the PLC a 0, which Stop must
    // send before it gives up the connection.
    ASSERT_NE(engine.QueueWrite(1, 1, error, true), 0u) << error;
    ASSERT_TRUE(log.WaitFor("REQ 1 5 5 1"));
    engine.Stop();
    EXPECT_TRUE(log.WaitFor("REQ 1 5 5 0"));
    ASSERT_EQ(released.size(), 1u);
    // QueueWrite returns 0 for a refused command, so 0 can mark a release that no caller queued.
    // The press itself does not arrive through this callback, hence the single entry.
    EXPECT_EQ(released[0].command_id, 0u);
    EXPECT_EQ(released[0].error, "");
}

TEST(ModbusTcpThroughEngine, ServerGoneAndBackAgain) {
    // Held by pointer so that the server process can be ended in the middle of the test and
    // another one started.
    auto server = std::make_unique<PymodbusPeer>(TcpServerArguments());
    ASSERT_TRUE(server->ready);
    const int port = server->port;
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    engine.Configure({TcpDevice(1, port)}, {PeerTag(1, 1, "4X10", 1), PeerTag(2, 1, "4X11", 1)});
    hmi::IoResults results;
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return AllNewest(r, {1, 2}); }));

    server.reset();
    results = {};
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return AllNewest(r, {1, 2}, true); }));
    const hmi::TagReading failed = *LastReading(results, 2);
    EXPECT_EQ(failed.device_id, 1);

    // The new server must take the old port, because the engine is not configured again and has to
    // find it by itself.
    server = std::make_unique<PymodbusPeer>(TcpServerArguments({"--port", std::to_string(port)}));
    ASSERT_TRUE(server->ready);
    results = {};
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return AllNewest(r, {1, 2}); }));
    EXPECT_EQ(LastReading(results, 2)->value, 1011);
}

}  // namespace
