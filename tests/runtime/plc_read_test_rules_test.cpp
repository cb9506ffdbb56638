/*
 * Checks how a single PLC read test is chosen, started, limited in time and ended, with a test
 * host and a small project in place of the real windows. Choosing or syncing writes the device and
 * tag ids into the shared plc_read_test state, starting reads them and either fails with a text or
 * becomes active, and polling or a changed choice acts on the active test. Several cases set
 * active by hand, so they exercise the ending without opening a connection.
 */
#include <gtest/gtest.h>

#include <string>

#include "checks/check_windows_state.h"
#include "checks/check_windows_test_host.h"
#include "checks/plc_read_test_choice.h"
#include "checks/plc_read_test_run.h"
#include "runtime/plc_read_test.h"

namespace {

HmiDevice ReadTestDevice(int id, bool enabled = true) {
    HmiDevice device;
    device.id = id;
    device.enabled = enabled;
    device.host = "127.0.0.1";
    return device;
}

// Source 3 is what makes the tag count as a PLC tag in these tests; the choice test sets it to 0
// to have one passed over.
HmiTag PlcTag(int id, int device_id, const std::string& address) {
    HmiTag tag;
    tag.id = id;
    tag.source = 3;
    tag.device_id = device_id;
    tag.address = address;
    return tag;
}

}  // namespace

TEST(PlcReadTest, TimeLimitAndRoute) {
    HmiDevice device = ReadTestDevice(1);
    device.timeout_ms = 500;
    device.poll_ms = 100;
    // The limit is not proportional to the device's times: the next pair is ten times this one,
    // yet the limit only grows from 2500 to 10000.
    EXPECT_EQ(PlcReadTestLimitMs(device), 2500);
    device.timeout_ms = 5000;
    device.poll_ms = 1000;
    EXPECT_EQ(PlcReadTestLimitMs(device), 10000);
    device.timeout_ms = 2000;
    device.poll_ms = 500;
    EXPECT_EQ(PlcReadTestLimitMs(device), 5500);

    // Transport 1 gives the serial form of the route, where parity 2 is written E and parity 1 is
    // written O.
    device.transport = 1;
    device.serial_port = "COM3";
    device.baud = 19200;
    device.data_bits = 8;
    device.parity = 2;
    device.stop_bits = 1;
    device.station = 1;
    EXPECT_EQ(PlcReadTestRoute(&device), "COM3 19200/8/E/1 station=1");
    device.parity = 1;
    EXPECT_EQ(PlcReadTestRoute(&device), "COM3 19200/8/O/1 station=1");
    // The serial fields stay filled in, but with transport 0 only host, port and station appear.
    device.transport = 0;
    device.tcp_port = 1502;
    device.station = 7;
    EXPECT_EQ(PlcReadTestRoute(&device), "127.0.0.1:1502 station=7");
    EXPECT_EQ(PlcReadTestRoute(nullptr), "");
}

TEST(PlcReadTest, ResetDropsTheTestButKeepsTheChosenDeviceAndTag) {
    HmiPlcReadTest test;
    test.device_id = 3;
    test.tag_id = 9;
    test.active = true;
    test.result = "独立只读测试中：D0";
    // Reset clears the running state and its text but not the choice, so the same test can be
    // started again.
    test.Reset();
    EXPECT_FALSE(test.active);
    EXPECT_TRUE(test.result.empty());
    EXPECT_EQ(test.device_id, 3);
    EXPECT_EQ(test.tag_id, 9);
}

TEST(PlcReadTest, StartFailuresEndAtOnceWithTheirReason) {
    TestProjectModel project;
    hmi::CheckWindowsState state;
    TestCheckWindowsHost host(project);
    HmiPlcReadTest& test = state.plc_read_test;
    hmi::StartPlcReadTest(state, host);
    EXPECT_EQ(test.result, "测试失败：工程没有已启用的 PLC 设备。请先配置设备。");

    // This device also has no tags, so the message shows that its parameters are checked before
    // its tags are looked for.
    HmiDevice broken = ReadTestDevice(1);
    broken.poll_ms = 0;
    project.devices = {broken};
    test.device_id = 1;
    hmi::StartPlcReadTest(state, host);
    // Compares only the start of the text; the specific reason follows it.
    EXPECT_EQ(test.result.rfind("测试失败：设备参数无效：", 0), 0u) << test.result;

    project.devices = {ReadTestDevice(1)};
    hmi::StartPlcReadTest(state, host);
    EXPECT_EQ(test.result, "测试失败：此设备没有 PLC 读取变量。请先在变量管理添加一个有效地址。");
    // A failed start leaves nothing behind: no active test, no success flag and no engine.
    EXPECT_FALSE(test.active);
    EXPECT_FALSE(test.last_ok);
    EXPECT_EQ(test.engine, nullptr);
}

TEST(PlcReadTest, WhileCommunicationRunsTheTestWaitsForTheRunningEngine) {
    TestProjectModel project;
    project.devices = {ReadTestDevice(1)};
    project.tags = {PlcTag(5, 1, "40001")};
    hmi::CheckWindowsState state;
    TestCheckWindowsHost host(project);
    // With communication running, the start must not create an engine of its own; it only records
    // that it waits for address 40001.
    host.communication_running = true;
    state.plc_read_test.device_id = 1;
    state.plc_read_test.tag_id = 5;
    hmi::StartPlcReadTest(state, host);
    EXPECT_TRUE(state.plc_read_test.active);
    EXPECT_FALSE(state.plc_read_test.standalone);
    EXPECT_EQ(state.plc_read_test.engine, nullptr) << "no private connection beside the running one";
    EXPECT_EQ(state.plc_read_test.result, "等待现有通信的下一次读取：40001");
    hmi::PollPlcReadTest(state, host);
    EXPECT_TRUE(state.plc_read_test.active) << "the running engine's reading ends it, not the poll";
}

TEST(PlcReadTest, TheWindowsChoiceFollowsTheProjectAndEndsARunningTest) {
    TestProjectModel project;
    hmi::CheckWindowsState state;
    // Device 1 is disabled and tag 10 is internal, so the first usable pair is device 2 with tag
    // 12, although neither comes first in its list.
    project.devices = {ReadTestDevice(1, false), ReadTestDevice(2), ReadTestDevice(3)};
    HmiTag internal = PlcTag(10, 2, "D0");
    internal.source = 0;
    project.tags = {internal, PlcTag(11, 3, "D1"), PlcTag(12, 2, "D2"), PlcTag(13, 2, "D3")};
    TestCheckWindowsHost host(project);

    hmi::SyncPlcReadTestChoice(project, state, host);
    EXPECT_EQ(state.plc_read_test.device_id, 2) << "the first enabled device";
    EXPECT_EQ(state.plc_read_test.tag_id, 12) << "its first PLC tag";

    state.plc_read_test.active = true;
    hmi::ChoosePlcReadTestTag(state, host, 13);
    EXPECT_FALSE(state.plc_read_test.active);
    EXPECT_TRUE(state.plc_read_test.result.empty()) << "the finish text reaches the log, the window shows nothing";
    EXPECT_EQ(state.plc_read_test.tag_id, 13);

    state.plc_read_test.active = true;
    // Choosing a device ends the active test; the following sync moves the tag to 11, the only PLC
    // tag of device 3.
    hmi::ChoosePlcReadTestDevice(state, host, 3);
    EXPECT_FALSE(state.plc_read_test.active);
    hmi::SyncPlcReadTestChoice(project, state, host);
    EXPECT_EQ(state.plc_read_test.tag_id, 11);

    state.plc_read_test.active = true;
    // Position 2 holds device 3, the chosen one. Here the user did not choose, so the interruption
    // text stays in the result, and the choice returns to device 2 and its first PLC tag, 12, not
    // to the 13 chosen earlier.
    project.devices[2].enabled = false;
    hmi::SyncPlcReadTestChoice(project, state, host);
    EXPECT_FALSE(state.plc_read_test.active);
    EXPECT_EQ(state.plc_read_test.result, "测试中断：所选设备已变更或被停用。");
    EXPECT_EQ(state.plc_read_test.device_id, 2);
    EXPECT_EQ(state.plc_read_test.tag_id, 12);
}
