/*
 * Runs the I/O engine against a pymodbus server over a pseudo-terminal pair, with two RTU stations
 * on one line. A forked child takes the bus lease first, so the engine's reads fail as busy; once
 * the child is killed, the same engine, not configured again, reads both stations and sends a
 * write. The drained results show what the caller is told, the server's request log what went over
 * the line. A second child then shows that a stopped engine no longer holds the lease.
 */
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "model/logging/hmi_logger.h"

namespace {

HmiDevice RtuDevice(int id, const std::string& port, int station) {
    HmiDevice device;
    device.id = id;
    device.transport = 1;
    device.serial_port = port;
    device.baud = 19200;
    device.parity = 0;
    device.station = station;
    device.timeout_ms = 1000;
    device.poll_ms = 50;
    return device;
}

// Another process of this user drives the port: it takes the bus lease, says so through the
// pipe and waits to be killed.
pid_t StartLeaseHolder(const HmiDevice& device) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        // The child sleeps for ever, so the kernel is asked to kill it when its parent ends;
        // otherwise an aborted run would leave a process holding the lease.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        try {
            auto session = hmi::CreateDeviceSession(device);
            [[maybe_unused]] const ssize_t said = write(ready[1], "1", 1);
            for (;;) pause();
        } catch (...) {
            _exit(1);
        }
    }
    // The parent must drop its own write end: if the child exits without writing, the read below
    // then sees end of file and the result is -1, instead of blocking for ever.
    close(ready[1]);
    char answer = 0;
    const bool holding = child > 0 && read(ready[0], &answer, 1) == 1;
    close(ready[0]);
    return holding ? child : -1;
}

bool LogHas(const std::string& part) {
    for (const std::string& line : HmiLogger::Instance().Recent()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// Two stations on one serial line share a lane; the bus lease keeps a second process off the
// line until its holder is gone, however it ended.
TEST(ModbusRtuThroughEngine, SharedLineAndTheBusLeaseAcrossProcesses) {
    PtyPair line;
    ASSERT_TRUE(line.ready());
    // The lane key is compared with this path below, so links are resolved first.
    const std::string port = std::filesystem::canonical(line.libraryEnd()).string();
    PymodbusPeer server({"--transport", "serial", "--framer", "rtu", "--device", line.peerEnd(), "--baudrate", "19200",
                         "--unit", "1", "--unit", "2", "--log-requests"});
    ASSERT_TRUE(server.ready);
    RequestLog log(server.process);
    const std::vector<HmiDevice> devices = {RtuDevice(1, port, 1), RtuDevice(2, port, 2)};
    const std::vector<HmiTag> tags = {PeerTag(1, 1, "4X10", 1), PeerTag(2, 2, "4X11", 1)};

    const pid_t holder = StartLeaseHolder(devices[0]);
    ASSERT_GT(holder, 0);
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    engine.Configure(devices, tags);
    const auto statuses = engine.LaneStatuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].key, "serial:" + port);
    hmi::IoResults results;
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return AllNewest(r, {1}, true); }));
    EXPECT_EQ(LastReading(results, 1)->error, "通信异常: 串口忙，等待其它通信请求超时");

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    results = {};
    ASSERT_TRUE(DrainUntil(engine, results, [](const hmi::IoResults& r) { return AllNewest(r, {1, 2}); }));
    EXPECT_EQ(LastReading(results, 1)->value, 1010);
    EXPECT_EQ(LastReading(results, 2)->value, 1011);
    EXPECT_TRUE(LogHas("[HMI-Communication] serial bus " + port + " was abandoned"));
    EXPECT_TRUE(log.WaitFor("REQ 1 3 10 1"));
    EXPECT_TRUE(log.WaitFor("REQ 2 3 11 1"));

    std::string error;
    const std::uint64_t id = engine.QueueWrite(2, -5, error);
    ASSERT_NE(id, 0u) << error;
    // Station 2, function 6 (write one register), address 11: -5 goes out as its 16-bit two's
    // complement, 65536 - 5 = 65531.
    EXPECT_TRUE(log.WaitFor("REQ 2 6 11 65531"));
    ASSERT_TRUE(DrainUntil(engine, results, [&](const hmi::IoResults& r) { return FindCompletion(r, id); }));
    EXPECT_EQ(FindCompletion(results, id)->error, "");
    engine.Stop();

    // Stopping gave the bus back: another process takes it at once.
    const pid_t next = StartLeaseHolder(devices[0]);
    EXPECT_GT(next, 0);
    // A failed start gives -1, and kill(-1, ...) would signal every process this user may signal,
    // so the guard must stay.
    if (next > 0) {
        kill(next, SIGKILL);
        waitpid(next, nullptr, 0);
    }
}

}  // namespace
