/*
 * Covers the single PLC read test that the check windows offer, and the step from a finding to its
 * widget or page. The tests of starting and polling use a recording host over a bare project;
 * those of choosing and locating use a full RuntimeHmi, because they look at its window and editor
 * state. No private connection is opened here: a start either fails early or finds communication
 * already running, and the tests of the choice set the active flag by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/check_windows_host.h"
#include "app/runtime_hmi.h"
#include "editor/editor_state.h"
#include "checks/check_windows_state.h"
#include "checks/plc_read_test.h"
#include "checks/check_window_locate.h"
#include "checks/plc_read_test_choice.h"
#include "checks/plc_read_test_run.h"
#include "checks/check_windows_test_host.h"
#include "comm/device_session.h"
#include "runtime/health_snapshot.h"

namespace {

HmiDevice Device(int id, bool enabled = true) {
    HmiDevice device;
    device.id = id;
    device.enabled = enabled;
    device.host = "127.0.0.1";
    return device;
}

// Source 3 is what makes this a PLC tag; a test that needs an internal one sets the source back to
// 0.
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
    HmiDevice device = Device(1);
    device.timeout_ms = 500;
    device.poll_ms = 100;
    EXPECT_EQ(PlcReadTestLimitMs(device), 2500);
    device.timeout_ms = 5000;
    device.poll_ms = 1000;
    EXPECT_EQ(PlcReadTestLimitMs(device), 10000);
    // These settings lie between the two pairs above, and so does the limit: 5500 ms between 2500
    // and 10000.
    device.timeout_ms = 2000;
    device.poll_ms = 500;
    EXPECT_EQ(PlcReadTestLimitMs(device), 5500);

    device.transport = 1;
    device.serial_port = "COM3";
    device.baud = 19200;
    device.data_bits = 8;
    device.parity = 2;
    device.stop_bits = 1;
    device.station = 1;
    // A serial route is built from the port settings, with parity as a letter: 2 gives E and 1
    // gives O. The host set by the helper does not appear.
    EXPECT_EQ(PlcReadTestRoute(&device), "COM3 19200/8/E/1 station=1");
    device.parity = 1;
    EXPECT_EQ(PlcReadTestRoute(&device), "COM3 19200/8/O/1 station=1");
    // The serial fields keep their values, but with transport 0 the text is built from host, TCP
    // port and station instead.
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
    // Reset ends a test but not the user's selection, so the same device and tag can be tested
    // again without choosing them anew.
    test.Reset();
    EXPECT_FALSE(test.active);
    EXPECT_TRUE(test.result.empty());
    EXPECT_EQ(test.device_id, 3);
    EXPECT_EQ(test.tag_id, 9);
}

TEST(PlcReadTest, StartFailuresEndAtOnceWithTheirReason) {
    BareProject project;
    hmi::CheckWindowsState state;
    TestCheckWindowsHost host(project);
    HmiPlcReadTest& test = state.plc_read_test;
    // The three starts walk through the checks in order: an enabled device, valid device settings,
    // then a tag to read. Each stage repairs what stopped the one before, so a different reason
    // must appear every time.
    hmi::StartPlcReadTest(state, host);
    EXPECT_EQ(test.result, "测试失败：工程没有已启用的 PLC 设备。请先配置设备。");

    HmiDevice broken = Device(1);
    // A poll time of 0 is enough to make the device invalid. Only the start of the message is
    // compared, since the rest is the reason given by the device check.
    broken.poll_ms = 0;
    project.devices = {broken};
    test.device_id = 1;
    hmi::StartPlcReadTest(state, host);
    EXPECT_EQ(test.result.rfind("测试失败：设备参数无效：", 0), 0u) << test.result;

    project.devices = {Device(1)};
    hmi::StartPlcReadTest(state, host);
    EXPECT_EQ(test.result, "测试失败：此设备没有 PLC 读取变量。请先在变量管理添加一个有效地址。");
    // A failed start must leave the state finished, with no engine behind it; otherwise a later
    // poll would treat the test as still running.
    EXPECT_FALSE(test.active);
    EXPECT_FALSE(test.last_ok);
    EXPECT_EQ(test.engine, nullptr);
}

TEST(PlcReadTest, WhileCommunicationRunsTheTestWaitsForTheRunningEngine) {
    BareProject project;
    project.devices = {Device(1)};
    project.tags = {PlcTag(5, 1, "40001")};
    hmi::CheckWindowsState state;
    TestCheckWindowsHost host(project);
    // This flag alone makes the start rely on the running communication. The test becomes active
    // but not standalone, and its text names the address it waits for.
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
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    // Device 1 is disabled, so the automatic choice has to pass over it and take device 2.
    hmi.devices = {Device(1, false), Device(2), Device(3)};
    HmiTag internal = PlcTag(10, 2, "D0");
    internal.source = 0;
    // The order matters. The first tag belongs to device 2 but is internal, and the second is a
    // PLC tag of device 3, so the right choice for device 2 is the third entry, tag 12.
    hmi.tags = {internal, PlcTag(11, 3, "D1"), PlcTag(12, 2, "D2"), PlcTag(13, 2, "D3")};
    AppCheckWindowsHost host(hmi);

    hmi::SyncPlcReadTestChoice(hmi, *hmi.check_windows, host);
    EXPECT_EQ(hmi.check_windows->plc_read_test.device_id, 2) << "the first enabled device";
    EXPECT_EQ(hmi.check_windows->plc_read_test.tag_id, 12) << "its first PLC tag";

    // Setting the flag by hand imitates a running test without an engine, which is enough to see
    // whether a new choice ends it.
    hmi.check_windows->plc_read_test.active = true;
    hmi::ChoosePlcReadTestTag(*hmi.check_windows, host, 13);
    EXPECT_FALSE(hmi.check_windows->plc_read_test.active);
    EXPECT_TRUE(hmi.check_windows->plc_read_test.result.empty()) << "the finish text reaches the log, the window shows nothing";
    EXPECT_EQ(hmi.check_windows->plc_read_test.tag_id, 13);

    hmi.check_windows->plc_read_test.active = true;
    hmi::ChoosePlcReadTestDevice(*hmi.check_windows, host, 3);
    EXPECT_FALSE(hmi.check_windows->plc_read_test.active);
    // Tag 13 belongs to device 2, so after the switch to device 3 the choice must move on to that
    // device's own PLC tag, 11.
    hmi::SyncPlcReadTestChoice(hmi, *hmi.check_windows, host);
    EXPECT_EQ(hmi.check_windows->plc_read_test.tag_id, 11);

    hmi.check_windows->plc_read_test.active = true;
    // Index 2 is device 3, the one chosen at this point. When the project takes the device away,
    // the window must say why the test ended, unlike after a choice made by the user, and then
    // fall back to device 2 and its first PLC tag.
    hmi.devices[2].enabled = false;
    hmi::SyncPlcReadTestChoice(hmi, *hmi.check_windows, host);
    EXPECT_FALSE(hmi.check_windows->plc_read_test.active);
    EXPECT_EQ(hmi.check_windows->plc_read_test.result, "测试中断：所选设备已变更或被停用。");
    EXPECT_EQ(hmi.check_windows->plc_read_test.device_id, 2);
    EXPECT_EQ(hmi.check_windows->plc_read_test.tag_id, 12);
}

TEST(CheckWindowLocate, AWidgetFindingSelectsTheWidgetAloneOnItsPage) {
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    HmiWidget widget;
    widget.id = 12;
    widget.page_id = 4;
    hmi.widgets = {widget};
    // An older selection is left in place to show that locating replaces it instead of adding to
    // it.
    hmi.editor_state->selected_widget_ids = {3, 7};
    hmi.current_page_id = 1;
    AppCheckWindowsHost host(hmi);
    EXPECT_TRUE(hmi::FindingWidgetExists(hmi, 12));
    hmi::LocateFindingWidget(host, 12);
    EXPECT_EQ(hmi.current_page_id, 4);
    EXPECT_EQ(hmi.editor_state->selected_widget_ids, std::vector<int>{12});
    EXPECT_EQ(hmi.editor_state->primary_widget_id, 12);
    EXPECT_FALSE(hmi.LocateWidget(99, 1));
    EXPECT_EQ(hmi.current_page_id, 4) << "a missing widget changes nothing";
    EXPECT_TRUE(hmi.editor_state->show_properties) << "the property panel comes forward";
}

TEST(CheckWindowLocate, APageFindingShowsThePageSettingsInFront) {
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.editor_state->selected_widget_ids = {3, 7};
    hmi.editor_state->primary_widget_id = 3;
    hmi.current_page_id = 1;
    AppCheckWindowsHost host(hmi);
    // Page id 0 stands for a scope that names no page, so the call must leave the editor
    // untouched.
    hmi::LocateFindingPage(hmi, host, 0);
    EXPECT_FALSE(hmi.editor_state->show_properties) << "no page, no locate";
    hmi::LocateFindingPage(hmi, host, 5);
    EXPECT_EQ(hmi.current_page_id, 5);
    // Both the selection and the primary widget must be cleared, or the property panel would still
    // have a widget to show instead of the page.
    EXPECT_TRUE(hmi.editor_state->selected_widget_ids.empty());
    EXPECT_EQ(hmi.editor_state->primary_widget_id, 0);
    EXPECT_TRUE(hmi.editor_state->show_properties) << "the property panel comes forward, as the other locates do";
}
