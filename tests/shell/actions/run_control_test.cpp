/*
 * Checks how hmi::SetRunning moves tags, devices and runtime state between running and stopped,
 * and how requests to start or stop are consumed. The fixture holds one device tag and one
 * internal tag, because the device tag follows the communication and the internal one must not.
 * The tests plant marker values, switch, and look at which markers survive: that tells a real
 * change of state from a repeated call. Role 1 is enough to start and role 0 is not, while a stop
 * request is granted at role 0 too.
 */
#include <gtest/gtest.h>

#include "action_fixture.h"
#include "runtime/run_control.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"

namespace {

class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        run.model.devices = {MakeDevice(1, "PLC A", kHmiTransportModbusRtu),
                             MakeDevice(2, "PLC B", kHmiTransportModbusTcp)};
        HmiTag device_tag;
        device_tag.id = 1;
        device_tag.source = kHmiSourceDevice;
        device_tag.device_id = 1;
        HmiTag internal_tag;
        internal_tag.id = 2;
        internal_tag.source = kHmiSourceInternal;
        internal_tag.status = "内部";
        run.model.tags = {device_tag, internal_tag};
        SetRunning(false);  // as start-up does: communication is off already, nothing changes
    }

    // References into the vector by position; a test that adds or reorders tags must not keep
    // using them.
    HmiTag& device_tag() { return run.model.tags[0]; }
    HmiTag& internal_tag() { return run.model.tags[1]; }

    void SetRunning(bool on) { hmi::SetRunning(run.model, run.state, run.host, on); }

    RuntimeFixture run;
};

TEST_F(RunControlTest, StartAndStopSetTheStatusTextsOfDeviceTagsAndDevices) {
    // Still the initial texts: the switch to off in SetUp found communication off and wrote
    // nothing.
    EXPECT_EQ(device_tag().status, "");
    EXPECT_EQ(run.model.devices[0].status_text, "未连接");
    EXPECT_FALSE(run.state.communication_on);

    SetRunning(true);
    EXPECT_TRUE(run.state.communication_on);
    EXPECT_EQ(device_tag().status, "等待首次读取");
    EXPECT_FALSE(device_tag().valid);
    for (const HmiDevice& device : run.model.devices) {
        EXPECT_EQ(device.status_text, "等待通信");
        EXPECT_FALSE(device.online);
    }
    EXPECT_EQ(internal_tag().status, "内部");
    EXPECT_TRUE(internal_tag().valid);

    // Pretends a poll has succeeded, so that the stop has good values to reset.
    device_tag().valid = true;
    device_tag().status = "正常";
    run.model.devices[0].online = true;
    SetRunning(false);
    EXPECT_FALSE(run.state.communication_on);
    EXPECT_EQ(device_tag().status, "通信已停止");
    EXPECT_FALSE(device_tag().valid);
    for (const HmiDevice& device : run.model.devices) {
        EXPECT_EQ(device.status_text, "通信已停止");
        EXPECT_FALSE(device.online);
    }
    EXPECT_EQ(internal_tag().status, "内部");
}

TEST_F(RunControlTest, RepeatedSwitchKeepsStatusesButStopRepeatsItsCleanUp) {
    SetRunning(true);
    device_tag().status = "正常";
    SetRunning(true);
    EXPECT_EQ(device_tag().status, "正常");

    SetRunning(false);
    device_tag().status = "旧状态";
    // Left-over work planted while already stopped. The second stop must clear it although it
    // keeps the status text, so the clean-up cannot sit behind the check for a change.
    run.state.pending_writes[1] = 7;
    run.state.recipe_transfer.state = HmiRecipeTransfer::kAwaitingReadback;
    run.state.trend_next_due = 12345;
    SetRunning(false);
    EXPECT_EQ(device_tag().status, "旧状态");
    EXPECT_TRUE(run.state.pending_writes.empty());
    EXPECT_FALSE(run.state.recipe_transfer.InProgress());
    EXPECT_EQ(run.state.recipe_transfer.detail, "已停止后续下发；已发送项可能已执行，不自动回滚");
    EXPECT_EQ(run.state.trend_next_due, 0);
}

TEST_F(RunControlTest, StartWithoutOperatorRoleChangesNothing) {
    LogInWithRole(run.state.access_session, 0);
    SetRunning(true);
    EXPECT_FALSE(run.state.communication_on);
    EXPECT_EQ(device_tag().status, "");
    EXPECT_EQ(run.model.devices[0].status_text, "未连接");

    LogInWithRole(run.state.access_session, 1);
    SetRunning(true);
    EXPECT_TRUE(run.state.communication_on);
}

TEST_F(RunControlTest, RunRequestsAreTakenOnce) {
    struct Case {
        int role;
        bool start_requested;
        bool expected;
    };
    // The row with role 0 loses its request as well: the flag is cleared even when the start is
    // refused, so a later login cannot set off an old request.
    for (const Case& c : {Case{1, true, true}, Case{3, true, true}, Case{0, true, false}, Case{2, false, false}}) {
        LogInWithRole(run.state.access_session, c.role);
        run.state.run_start_requested = c.start_requested;
        EXPECT_EQ(hmi::TakeStartRequest(run.state), c.expected) << "role " << c.role;
        EXPECT_FALSE(run.state.run_start_requested);
        EXPECT_FALSE(hmi::TakeStartRequest(run.state)) << "a request is taken only once";
    }

    LogInWithRole(run.state.access_session, 0);
    run.state.run_stop_requested = true;
    EXPECT_TRUE(hmi::TakeStopRequest(run.state));
    EXPECT_FALSE(hmi::TakeStopRequest(run.state));
}

}  // namespace
