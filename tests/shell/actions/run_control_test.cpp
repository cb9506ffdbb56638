#include <gtest/gtest.h>

#include "action_fixture.h"
#include "checks/check_windows_state.h"
#include "runtime/runtime_state.h"

namespace {

class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        hmi->devices = {MakeDevice(1, "PLC A", kHmiTransportModbusRtu), MakeDevice(2, "PLC B", kHmiTransportModbusTcp)};
        HmiTag device_tag;
        device_tag.id = 1;
        device_tag.source = kHmiSourceDevice;
        device_tag.device_id = 1;
        HmiTag internal_tag;
        internal_tag.id = 2;
        internal_tag.source = kHmiSourceInternal;
        internal_tag.status = "内部";
        hmi->tags = {device_tag, internal_tag};
        hmi->SetRunning(false);  // as start-up does: communication is off already, nothing changes
    }

    HmiTag& device_tag() { return hmi->tags[0]; }
    HmiTag& internal_tag() { return hmi->tags[1]; }

    std::unique_ptr<RuntimeHmi> hmi = MakeOfflineHmi();
};

TEST_F(RunControlTest, StartAndStopSetTheStatusTextsOfDeviceTagsAndDevices) {
    EXPECT_EQ(device_tag().status, "");
    EXPECT_EQ(hmi->devices[0].status_text, "未连接");
    EXPECT_FALSE(hmi->runtime_state->communication_on);

    hmi->SetRunning(true);
    EXPECT_TRUE(hmi->runtime_state->communication_on);
    EXPECT_EQ(device_tag().status, "等待首次读取");
    EXPECT_FALSE(device_tag().valid);
    for (const HmiDevice& device : hmi->devices) {
        EXPECT_EQ(device.status_text, "等待通信");
        EXPECT_FALSE(device.online);
    }
    EXPECT_EQ(internal_tag().status, "内部");
    EXPECT_TRUE(internal_tag().valid);

    device_tag().valid = true;
    device_tag().status = "正常";
    hmi->devices[0].online = true;
    hmi->SetRunning(false);
    EXPECT_FALSE(hmi->runtime_state->communication_on);
    EXPECT_EQ(device_tag().status, "通信已停止");
    EXPECT_FALSE(device_tag().valid);
    for (const HmiDevice& device : hmi->devices) {
        EXPECT_EQ(device.status_text, "通信已停止");
        EXPECT_FALSE(device.online);
    }
    EXPECT_EQ(internal_tag().status, "内部");
}

TEST_F(RunControlTest, RepeatedSwitchKeepsStatusesButStopRepeatsItsCleanUp) {
    hmi->SetRunning(true);
    device_tag().status = "正常";
    hmi->SetRunning(true);
    EXPECT_EQ(device_tag().status, "正常");

    hmi->SetRunning(false);
    device_tag().status = "旧状态";
    hmi->runtime_state->pending_writes[1] = 7;
    hmi->runtime_state->recipe_transfer.state = HmiRecipeTransfer::kAwaitingReadback;
    hmi->runtime_state->trend_next_due = 12345;
    hmi->SetRunning(false);
    EXPECT_EQ(device_tag().status, "旧状态");
    EXPECT_TRUE(hmi->runtime_state->pending_writes.empty());
    EXPECT_FALSE(hmi->runtime_state->recipe_transfer.InProgress());
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.detail, "已停止后续下发；已发送项可能已执行，不自动回滚");
    EXPECT_EQ(hmi->runtime_state->trend_next_due, 0);
}

TEST_F(RunControlTest, StartWithoutOperatorRoleChangesNothing) {
    LogInWithRole(*hmi, 0);
    hmi->SetRunning(true);
    EXPECT_FALSE(hmi->runtime_state->communication_on);
    EXPECT_EQ(device_tag().status, "");
    EXPECT_EQ(hmi->devices[0].status_text, "未连接");

    LogInWithRole(*hmi, 1);
    hmi->SetRunning(true);
    EXPECT_TRUE(hmi->runtime_state->communication_on);
}

TEST_F(RunControlTest, StartEndsAStandaloneReadTestAndStopEndsOneOnTheRunningEngine) {
    hmi->check_windows->plc_read_test.active = true;
    hmi->check_windows->plc_read_test.standalone = true;
    hmi->check_windows->plc_read_test.engine = RuntimeHmi::MakeIoEngine(hmi->session_factory);
    hmi->SetRunning(true);
    EXPECT_FALSE(hmi->check_windows->plc_read_test.active);
    EXPECT_EQ(hmi->check_windows->plc_read_test.engine, nullptr);
    EXPECT_EQ(hmi->check_windows->plc_read_test.result, "独立测试已结束：正式通信正在启动，请重新测试。");

    hmi->check_windows->plc_read_test.active = true;
    hmi->check_windows->plc_read_test.standalone = false;
    hmi->SetRunning(false);
    EXPECT_FALSE(hmi->check_windows->plc_read_test.active);
    EXPECT_EQ(hmi->check_windows->plc_read_test.result, "测试中断：通信已停止。");
}

TEST_F(RunControlTest, RunRequestsAreTakenOnce) {
    struct Case {
        int role;
        bool start_requested;
        bool expected;
    };
    for (const Case& c : {Case{1, true, true}, Case{3, true, true}, Case{0, true, false}, Case{2, false, false}}) {
        LogInWithRole(*hmi, c.role);
        hmi->runtime_state->run_start_requested = c.start_requested;
        EXPECT_EQ(hmi->TakeStartRequest(), c.expected) << "role " << c.role;
        EXPECT_FALSE(hmi->runtime_state->run_start_requested);
        EXPECT_FALSE(hmi->TakeStartRequest()) << "a request is taken only once";
    }

    LogInWithRole(*hmi, 0);
    hmi->runtime_state->run_stop_requested = true;
    EXPECT_TRUE(hmi->TakeStopRequest());
    EXPECT_FALSE(hmi->TakeStopRequest());
}

}  // namespace
