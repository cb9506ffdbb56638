#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "comm/device_session.h"
#include "comm/modbus_peer/peer_engine_support.h"
#include "model/logging/hmi_logger.h"
#include "runtime/runtime_test_support.h"
#include "support/silent_server.h"
#include "support/temp_folder.h"
#include "support/scheduler_times.h"
#include "runtime/health_snapshot.h"

namespace {

class PlcReadTestPeer : public ::testing::Test {
protected:
    void SetUp() override { HmiLogger::Instance().Start(folder_.path()); }
    void TearDown() override { HmiLogger::Instance().Stop(); }

    // Every log file's text as it is on disk now, without stopping the writer.
    std::string LogText() const {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path() / "logs")) {
            if (!entry.is_regular_file()) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << file.rdbuf();
            text += content.str();
        }
        return text;
    }

    void Project(int port, int timeout_ms = 1000, int poll_ms = 50) {
        HmiDevice device = TcpDevice(1, port);
        device.timeout_ms = timeout_ms;
        device.poll_ms = poll_ms;
        hmi_.devices = {device};
        hmi_.tags = {PeerTag(7, 1, "4X10", 1)};
        hmi_.check_windows->plc_read_test.device_id = 1;
        hmi_.check_windows->plc_read_test.tag_id = 7;
    }

    // Polls like the editor's frames until the test has ended; the time it took.
    std::chrono::milliseconds PollUntilFinished() {
        const auto start = std::chrono::steady_clock::now();
        while (hmi_.check_windows->plc_read_test.active && std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
            hmi_.PollPlcReadTest();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    TempFolder folder_;
    RuntimeHmi hmi_{hmi::CreateDeviceSession};
};

TEST_F(PlcReadTestPeer, IndependentTestReadsOnceReleasesItsEngineAndLogsTheRoute) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    Project(server.port);

    hmi_.StartPlcReadTest();
    EXPECT_TRUE(hmi_.check_windows->plc_read_test.standalone);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.result, "独立只读测试中：4X10（无需先启动运行）");
    PollUntilFinished();

    ASSERT_FALSE(hmi_.check_windows->plc_read_test.active);
    EXPECT_TRUE(hmi_.check_windows->plc_read_test.last_ok);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.engine, nullptr);
    const std::string expected_start = "独立读取成功：4X10 = 1010.000000，响应 ";
    EXPECT_EQ(hmi_.check_windows->plc_read_test.result.rfind(expected_start, 0), 0u) << hmi_.check_windows->plc_read_test.result;
    EXPECT_NE(hmi_.check_windows->plc_read_test.result.find(" ms。PLC 读通信正常；测试连接已释放，持续在线请启动运行。"), std::string::npos);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.device_id, 1) << "the choice stays for the next test";
    EXPECT_EQ(hmi_.check_windows->plc_read_test.tag_id, 7);
    // On disk once the result shows: the finish flushes the logger.
    EXPECT_NE(LogText().find("[INFO] [HMI-PLC-Test] device=1 tag=7 route=127.0.0.1:" + std::to_string(server.port) +
                             " station=1 " + hmi_.check_windows->plc_read_test.result),
              std::string::npos)
        << LogText();
}

TEST_F(PlcReadTestPeer, RunningTestTakesTheEnginesNextGoodReadingAndStopEndsItWithALogLine) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    Project(server.port);
    hmi_.SetRunning(true);
    ASSERT_TRUE(TickUntil(hmi_, [&] { return hmi_.tags[0].valid; }));

    hmi_.StartPlcReadTest();
    EXPECT_FALSE(hmi_.check_windows->plc_read_test.standalone);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.engine, nullptr) << "a running test opens no connection of its own";
    EXPECT_EQ(hmi_.check_windows->plc_read_test.result, "等待现有通信的下一次读取：4X10");
    ASSERT_TRUE(TickUntil(hmi_, [&] { return !hmi_.check_windows->plc_read_test.active; }));
    EXPECT_TRUE(hmi_.check_windows->plc_read_test.last_ok);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.result.rfind("读取成功：4X10 = 1010.000000，响应 ", 0), 0u) << hmi_.check_windows->plc_read_test.result;
    EXPECT_NE(LogText().find("[INFO] [HMI-PLC-Test] device=1 tag=7 route=127.0.0.1:"), std::string::npos);

    hmi_.StartPlcReadTest();
    hmi_.SetRunning(false);
    EXPECT_FALSE(hmi_.check_windows->plc_read_test.active);
    EXPECT_FALSE(hmi_.check_windows->plc_read_test.last_ok);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.result, "测试中断：通信已停止。");
    EXPECT_NE(LogText().find("[WARN] [HMI-PLC-Test] device=1 tag=7 route=127.0.0.1:" + std::to_string(server.port) +
                             " station=1 测试中断：通信已停止。"),
              std::string::npos);

    hmi_.StartPlcReadTest();
    ASSERT_TRUE(hmi_.check_windows->plc_read_test.standalone);
    hmi_.SetRunning(true);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.engine, nullptr) << "the private connection goes before the production lanes start";
    EXPECT_NE(LogText().find("station=1 独立测试已结束：正式通信正在启动，请重新测试。"), std::string::npos);
    hmi_.SetRunning(false);
}

// The device's own time-out comes first: its failed reading ends the test at once.
TEST_F(PlcReadTestPeer, IndependentTestAgainstASilentServerFailsWithTheDevicesTimeOut) {
    SilentServer server;
    Project(server.port, 500, 100);

    hmi_.StartPlcReadTest();
    const UnloadedStopwatch test;
    const auto took = PollUntilFinished();
    EXPECT_GE(took.count(), 500);
    EXPECT_LT(test.Elapsed().count(), 2500) << "not held until the test's own limit";
    EXPECT_FALSE(hmi_.check_windows->plc_read_test.last_ok);
    const std::string& result = hmi_.check_windows->plc_read_test.result;
    EXPECT_EQ(result.rfind("独立读取失败：4X10 · ", 0), 0u) << result;
    EXPECT_NE(result.find("；请检查串口占用、接线、站号、波特率和校验。"), std::string::npos);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.engine, nullptr);
    EXPECT_NE(LogText().find("[WARN] [HMI-PLC-Test] device=1 tag=7 route=127.0.0.1:" + std::to_string(server.port) +
                             " station=1 " + result),
              std::string::npos);
}

// Without any reading (the private engine gets no lane for a disabled device) the test ends by
// its own limit: 2 × 500 + 3 × 100 is raised to the 2500 ms floor.
TEST_F(PlcReadTestPeer, IndependentTestWithoutAnyReadingEndsAfterTheFloor) {
    SilentServer server;
    Project(server.port, 500, 100);
    hmi_.devices[0].enabled = false;

    hmi_.StartPlcReadTest();
    ASSERT_TRUE(hmi_.check_windows->plc_read_test.active);
    const UnloadedStopwatch test;
    const auto took = PollUntilFinished();
    EXPECT_GT(took.count(), 2500);
    EXPECT_LT(test.Elapsed().count(), 4000);
    EXPECT_EQ(hmi_.check_windows->plc_read_test.result, "独立读取超时：4X10；请检查串口占用、接线、站号、波特率和校验。");
    EXPECT_NE(LogText().find("station=1 独立读取超时：4X10"), std::string::npos);
}

}  // namespace
