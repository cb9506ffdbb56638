// The PLC read test while the composed program communicates: the runtime's lanes serve the check
// window's test, and the runtime's start and stop end it, through the program's real adapters.
#include <gtest/gtest.h>

#include <string>

#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "checks/read_test_peer/log_folder_test.h"
#include "comm/device_session.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "runtime/runtime_test_support.h"

namespace {

// The fixture's program uses the real session factory, so the runtime's lanes and the read test's
// own connection both go over TCP to the peer process.
class PlcReadTestComposition : public LogFolderTest {
protected:
    // The read test's ids must match the device and tag set here; they reappear as device=1 tag=7
    // in the log lines checked below.
    void Project(int port) {
        HmiDevice device = TcpDevice(1, port);
        device.timeout_ms = 1000;
        device.poll_ms = 50;
        hmi_.devices = {device};
        hmi_.tags = {PeerTag(7, 1, "4X10", 1)};
        hmi_.check_windows->plc_read_test.device_id = 1;
        hmi_.check_windows->plc_read_test.tag_id = 7;
    }

    RuntimeHmi hmi_{hmi::CreateDeviceSession};
};

TEST_F(PlcReadTestComposition, RunningTestTakesTheEnginesNextGoodReadingAndStopEndsItWithALogLine) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    Project(server.port);
    hmi_.SetRunning(true);
    // Waiting for a valid tag first proves the lane is already reading, so the test started next
    // has to wait for a further reading.
    ASSERT_TRUE(TickUntil(hmi_, [&] { return hmi_.tags[0].valid; }));

    hmi_.StartPlcReadTest();
    EXPECT_FALSE(hmi_.check_windows->plc_read_test.standalone);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.engine, nullptr) << "a running test opens no connection of its own";
    EXPECT_EQ(hmi_.check_windows->plc_read_test.result, "等待现有通信的下一次读取：4X10");
    ASSERT_TRUE(TickUntil(hmi_, [&] { return !hmi_.check_windows->plc_read_test.active; }));
    EXPECT_TRUE(hmi_.check_windows->plc_read_test.last_ok);
    // rfind with position 0 compares only the start of the text, which leaves the measured
    // response time after it open.
    EXPECT_EQ(hmi_.check_windows->plc_read_test.result.rfind("读取成功：4X10 = 1010.000000，响应 ", 0), 0u)
        << hmi_.check_windows->plc_read_test.result;
    EXPECT_NE(LogText().find("[INFO] [HMI-PLC-Test] device=1 tag=7 route=127.0.0.1:"), std::string::npos);

    // No tick runs between start and stop, so this second test is still waiting when communication
    // ends and must close with a warning.
    hmi_.StartPlcReadTest();
    hmi_.SetRunning(false);
    EXPECT_FALSE(hmi_.check_windows->plc_read_test.active);
    EXPECT_FALSE(hmi_.check_windows->plc_read_test.last_ok);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.result, "测试中断：通信已停止。");
    EXPECT_NE(LogText().find("[WARN] [HMI-PLC-Test] device=1 tag=7 route=127.0.0.1:" + std::to_string(server.port) +
                             " station=1 测试中断：通信已停止。"),
              std::string::npos);

    // With communication stopped there is no lane to listen to, so the test opens its own
    // connection. Starting the run must drop that engine first.
    hmi_.StartPlcReadTest();
    ASSERT_TRUE(hmi_.check_windows->plc_read_test.standalone);
    hmi_.SetRunning(true);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.engine, nullptr)
        << "the private connection goes before the production lanes start";
    EXPECT_NE(LogText().find("station=1 独立测试已结束：正式通信正在启动，请重新测试。"), std::string::npos);
    hmi_.SetRunning(false);
}

}  // namespace
