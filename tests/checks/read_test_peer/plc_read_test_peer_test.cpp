#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "checks/check_windows_state.h"
#include "checks/check_windows_test_host.h"
#include "checks/plc_read_test_run.h"
#include "checks/read_test_peer/log_folder_test.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "support/scheduler_times.h"
#include "support/silent_server.h"

namespace {

// The independent read test over the check windows' own state: the test opens its own
// connection, communication is not running.
class PlcReadTestPeer : public LogFolderTest {
protected:
    void Project(int port, int timeout_ms = 1000, int poll_ms = 50) {
        HmiDevice device = TcpDevice(1, port);
        device.timeout_ms = timeout_ms;
        device.poll_ms = poll_ms;
        project_.devices = {device};
        project_.tags = {PeerTag(7, 1, "4X10", 1)};
        state_.plc_read_test.device_id = 1;
        state_.plc_read_test.tag_id = 7;
    }

    // Polls like the editor's frames until the test has ended; the time it took.
    std::chrono::milliseconds PollUntilFinished() {
        const auto start = std::chrono::steady_clock::now();
        while (state_.plc_read_test.active && std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
            hmi::PollPlcReadTest(state_, host_);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    TestProjectModel project_;
    hmi::CheckWindowsState state_;
    TestCheckWindowsHost host_{project_};
};

TEST_F(PlcReadTestPeer, IndependentTestReadsOnceReleasesItsEngineAndLogsTheRoute) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    Project(server.port);

    hmi::StartPlcReadTest(state_, host_);
    EXPECT_TRUE(state_.plc_read_test.standalone);
    EXPECT_EQ(state_.plc_read_test.result, "独立只读测试中：4X10（无需先启动运行）");
    PollUntilFinished();

    ASSERT_FALSE(state_.plc_read_test.active);
    EXPECT_TRUE(state_.plc_read_test.last_ok);
    EXPECT_EQ(state_.plc_read_test.engine, nullptr);
    const std::string expected_start = "独立读取成功：4X10 = 1010.000000，响应 ";
    EXPECT_EQ(state_.plc_read_test.result.rfind(expected_start, 0), 0u) << state_.plc_read_test.result;
    EXPECT_NE(state_.plc_read_test.result.find(" ms。PLC 读通信正常；测试连接已释放，持续在线请启动运行。"),
              std::string::npos);
    EXPECT_EQ(state_.plc_read_test.device_id, 1) << "the choice stays for the next test";
    EXPECT_EQ(state_.plc_read_test.tag_id, 7);
    // On disk once the result shows: the finish flushes the logger.
    EXPECT_NE(LogText().find("[INFO] [HMI-PLC-Test] device=1 tag=7 route=127.0.0.1:" + std::to_string(server.port) +
                             " station=1 " + state_.plc_read_test.result),
              std::string::npos)
        << LogText();
}

// The device's own time-out comes first: its failed reading ends the test at once.
TEST_F(PlcReadTestPeer, IndependentTestAgainstASilentServerFailsWithTheDevicesTimeOut) {
    SilentServer server;
    Project(server.port, 500, 100);

    hmi::StartPlcReadTest(state_, host_);
    const UnloadedStopwatch test;
    const auto took = PollUntilFinished();
    EXPECT_GE(took.count(), 500);
    EXPECT_LT(test.Elapsed().count(), 2500) << "not held until the test's own limit";
    EXPECT_FALSE(state_.plc_read_test.last_ok);
    const std::string& result = state_.plc_read_test.result;
    EXPECT_EQ(result.rfind("独立读取失败：4X10 · ", 0), 0u) << result;
    EXPECT_NE(result.find("；请检查串口占用、接线、站号、波特率和校验。"), std::string::npos);
    EXPECT_EQ(state_.plc_read_test.engine, nullptr);
    EXPECT_NE(LogText().find("[WARN] [HMI-PLC-Test] device=1 tag=7 route=127.0.0.1:" + std::to_string(server.port) +
                             " station=1 " + result),
              std::string::npos);
}

// Without any reading (the private engine gets no lane for a disabled device) the test ends by
// its own limit: 2 × 500 + 3 × 100 is raised to the 2500 ms floor.
TEST_F(PlcReadTestPeer, IndependentTestWithoutAnyReadingEndsAfterTheFloor) {
    SilentServer server;
    Project(server.port, 500, 100);
    project_.devices[0].enabled = false;

    hmi::StartPlcReadTest(state_, host_);
    ASSERT_TRUE(state_.plc_read_test.active);
    const UnloadedStopwatch test;
    const auto took = PollUntilFinished();
    EXPECT_GT(took.count(), 2500);
    EXPECT_LT(test.Elapsed().count(), 4000);
    EXPECT_EQ(state_.plc_read_test.result, "独立读取超时：4X10；请检查串口占用、接线、站号、波特率和校验。");
    EXPECT_NE(LogText().find("station=1 独立读取超时：4X10"), std::string::npos);
}

}  // namespace
