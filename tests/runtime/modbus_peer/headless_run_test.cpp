/*
 * Runs the whole engine against a pymodbus server process and follows one device through first
 * readings, an outage, recovery and a field write. Nothing moves by itself: each wait ticks the
 * runtime until the model shows the expected state, and the checks read values, status texts and
 * counted log lines. The steps build on one another, since the restart needs the port of the first
 * server and the write needs the device back online.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/private_config_folder.h"
#include "runtime/engine_test_host.h"
#include "runtime/runtime_test_support.h"

namespace {

// Port 0 leaves the choice to the server, so the test reads server->port afterwards. The restart
// passes that number so the unchanged device finds the server again.
std::vector<std::string> ServerArguments(int port) {
    return {"--transport", "tcp", "--framer", "socket", "--log-requests", "--port", std::to_string(port)};
}

using HeadlessRun = PrivateConfigFolder;

// A whole run without a window against a real Modbus server: values arrive, the server goes
// away and comes back, and an approved device's write reaches it.
TEST_F(HeadlessRun, ValuesStatusesOutageAndWriteAgainstPymodbus) {
    auto server = std::make_unique<PymodbusPeer>(ServerArguments(0));
    ASSERT_TRUE(server->ready);
    const int port = server->port;
    EngineFixture runtime;
    HmiProjectModel& model = runtime.model;
    HmiDevice device = TcpDevice(1, port);
    // The name is part of the log prefixes counted below, and the port in it tells this device's
    // lines from others.
    device.name = "无头运行PLC-" + std::to_string(port);
    model.devices.push_back(device);
    model.tags = {PeerTag(1, 1, "4X10", 1), PeerTag(2, 1, "4X20", 4, false)};

    runtime.SetRunning(true);
    EXPECT_EQ(model.devices[0].status_text, "等待通信");
    EXPECT_EQ(model.tags[0].status, "等待首次读取");
    ASSERT_TRUE(
        TickUntil(runtime, [&] { return model.tags[0].valid && model.tags[1].valid && model.devices[0].online; }));
    EXPECT_EQ(model.tags[0].value, 1010);
    // This tag spans two registers with the high word first: 1020 * 65536 + 1021 = 66847741.
    EXPECT_EQ(model.tags[1].value, 1020.0 * 65536 + 1021);
    EXPECT_EQ(model.devices[0].status_text, "在线");
    EXPECT_EQ(CountLogLines("[INFO] [HMI-Modbus] device=" + device.name + " 在线"), 1u);

    server.reset();
    ASSERT_TRUE(TickUntil(runtime, [&] { return !model.devices[0].online; }));
    EXPECT_FALSE(model.tags[0].valid);
    EXPECT_EQ(model.tags[0].value, 1010) << "a failed reading keeps the last value";
    const std::string prefix = "[WARN] [HMI-Modbus] device=" + device.name + " ";
    EXPECT_EQ(CountLogLines(prefix + "通信重试 1/3: "), 1u);
    EXPECT_EQ(CountLogLines(prefix + "通信重试 2/3: "), 1u);
    // Once the device is offline its status is the final error, no longer a retry text, and that
    // error is logged once.
    EXPECT_EQ(model.devices[0].status_text.find("通信重试"), std::string::npos);
    EXPECT_EQ(CountLogLines(prefix + model.devices[0].status_text), 1u) << model.devices[0].status_text;
    // Further failures with the same error log nothing new.
    for (int i = 0; i < 10; ++i) runtime.RuntimeTick();
    EXPECT_EQ(CountLogLines(prefix + "通信重试 1/3: "), 1u);

    server = std::make_unique<PymodbusPeer>(ServerArguments(port));
    ASSERT_TRUE(server->ready) << "port " << port << " was taken meanwhile";
    ASSERT_TRUE(TickUntil(runtime, [&] { return model.devices[0].online; }));
    EXPECT_EQ(model.devices[0].status_text, "在线");
    EXPECT_TRUE(model.tags[0].valid);

    ApproveFieldWrites(model.devices[0]);
    RequestLog requests(server->process);
    ASSERT_TRUE(hmi::WriteTagValue(model, runtime.state, runtime.host, 1, 77, false));
    // The command id is looked up by tag id now, because the entry is gone once the write
    // completes.
    const std::uint64_t command = runtime.state.pending_writes.at(1);
    EXPECT_EQ(model.tags[0].status, "写入已排队 #" + std::to_string(command));
    ASSERT_TRUE(requests.WaitFor("REQ 1 6 10 77"));
    ASSERT_TRUE(TickUntil(runtime, [&] { return runtime.state.pending_writes.empty(); }));
    EXPECT_EQ(
        CountLogLines("[INFO] [HMI-Write] command=" + std::to_string(command) + " tag=1 写入应答已收到，等待读取反馈"),
        1u);
    // From the completion on, no reading older than the write brings the old value back.
    bool old_value_seen = false;
    ASSERT_TRUE(TickUntil(runtime, [&] {
        // The value 1010 with an empty status would be a reading from before the write taken as
        // current.
        old_value_seen |= model.tags[0].value == 1010 && model.tags[0].status.empty();
        return model.tags[0].value == 77 && model.tags[0].status.empty();
    }));
    EXPECT_FALSE(old_value_seen);

    runtime.SetRunning(false);
    EXPECT_EQ(model.devices[0].status_text, "通信已停止");
    EXPECT_TRUE(runtime.state.device_failures.empty());
}

}  // namespace
