#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "comm/modbus_peer/peer_engine_support.h"
#include "comm/private_config_folder.h"
#include "runtime/engine_test_host.h"
#include "runtime/runtime_test_support.h"
#include "runtime/value_input_commit.h"
#include "runtime/widget_actions.h"
#include "support/fault_relay.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A run against pymodbus through a relay that the test stalls or resets: one device with a
// setpoint register, a second register and a jog coil the PLC refuses (exception 2).
class WriteOutcomeRun : public PrivateConfigFolder {
protected:
    void SetUp() override {
        PrivateConfigFolder::SetUp();
        server = std::make_unique<PymodbusPeer>(std::vector<std::string>{"--transport", "tcp", "--framer", "socket"});
        ASSERT_TRUE(server->ready);
        relay = std::make_unique<FaultRelay>(server->port);
        runtime = std::make_unique<EngineFixture>();
        HmiDevice device = TcpDevice(1, relay->port());
        device.name = "灌装线PLC-" + std::to_string(relay->port());
        device.timeout_ms = 300;
        device.poll_ms = 400;
        ApproveFieldWrites(device);
        runtime->model.devices.push_back(device);
        HmiTag setpoint = PeerTag(1, 1, "4X10", 1);
        setpoint.name = "设定值";
        HmiTag jog = PeerTag(3, 1, "0X5000", 0);
        jog.name = "点动";
        runtime->model.tags = {setpoint, PeerTag(2, 1, "4X11", 1), jog};
        HmiWidget box;
        box.id = 7;
        box.tag_id = 1;
        box.same_rw = true;
        box.input_enabled = true;
        HmiWidget button;
        button.id = 8;
        button.type = 4;
        button.click_action = 3;
        button.click_tag_id = 3;
        button.click_value = 1.0;
        runtime->model.widgets.push_back(box);
        runtime->model.widgets.push_back(button);
        runtime->SetRunning(true);
        ASSERT_TRUE(TickUntil(*runtime, [&] { return Device().online && runtime->model.tags[0].valid; }));
    }
    void TearDown() override {
        if (runtime) runtime->SetRunning(false);
        runtime.reset();
        relay.reset();
        server.reset();
        PrivateConfigFolder::TearDown();
    }
    const HmiDevice& Device() const { return std::as_const(runtime->model.devices)[0]; }
    HmiWidget& Widget(std::size_t i) { return runtime->model.widgets[i]; }

    // The value entry writes `number` to the setpoint.
    void Enter(const char* number) {
        HmiWidget& box = Widget(0);
        box.input_open = box.input_ready = true;
        box.write_target =
            HmiWriteTarget(hmi::FindTag(runtime->model, runtime->state, 1),
                           hmi::FindDevice(runtime->model, runtime->state, 1), box.integer_digits, box.decimal_digits);
        box.edit_number = number;
        ASSERT_TRUE(hmi::CommitNumericInput(runtime->model, runtime->state, runtime->host, box)) << box.input_message;
    }

    std::unique_ptr<PymodbusPeer> server;
    std::unique_ptr<FaultRelay> relay;
    std::unique_ptr<EngineFixture> runtime;
};

// A Modbus TCP request writing one or more holding registers.
bool IsRegisterWrite(const std::uint8_t* bytes, std::size_t size) {
    return size > 7 && (bytes[7] == 0x06 || bytes[7] == 0x10);
}

// A write sent into a link that stalls is not told as failed: its result is unknown, and the first
// reading once the link is back says what the setpoint holds. The link stalls from the write on,
// so a read in flight meanwhile is answered and never holds the write past its queue age. A
// refused one failed.
TEST_F(WriteOutcomeRun, AnUnansweredWriteIsUnknownUntilTheTagIsRead) {
    relay->SwallowRequestsWhere([stalled = false](const std::uint8_t* bytes, std::size_t size) mutable {
        return stalled = stalled || IsRegisterWrite(bytes, size);
    });
    Enter("77");
    ASSERT_TRUE(TickUntil(*runtime, [&] { return Contains(Widget(0).feedback_text, "设定值 ← 77"); }));
    ASSERT_TRUE(TickUntil(*runtime, [&] { return Widget(0).feedback_text.starts_with("结果未知：设定值 ← 77"); }))
        << Widget(0).feedback_text;
    EXPECT_TRUE(Contains(Widget(0).feedback_text, "写入可能已执行")) << Widget(0).feedback_text;
    EXPECT_FALSE(Contains(Widget(0).feedback_text, "写入失败")) << Widget(0).feedback_text;
    relay->SwallowRequestsWhere(nullptr);
    ASSERT_TRUE(TickUntil(*runtime, [&] { return Contains(Widget(0).feedback_text, "之后读取到"); }))
        << Widget(0).feedback_text;
    EXPECT_TRUE(Widget(0).feedback_text.starts_with("结果未知的写入 设定值 ← 77")) << Widget(0).feedback_text;
    EXPECT_TRUE(Widget(0).feedback_text.ends_with("之后读取到 1010。")) << "the swallowed request never arrived";
    EXPECT_FALSE(Widget(0).feedback_accepted) << "a read does not make an unknown write an accepted one";

    // Refused by the PLC: a failure, and the device stays online.
    runtime->model.tags[0].address = "4X5000";
    runtime->model.MarkChanged(MaskOf(RecordCollection::Tags));
    Enter("5");
    ASSERT_TRUE(TickUntil(*runtime, [&] { return Contains(Widget(0).feedback_text, "写入失败：设定值 ← 5"); }))
        << Widget(0).feedback_text;
    EXPECT_TRUE(Contains(Widget(0).feedback_text, "PLC 返回异常码 2")) << Widget(0).feedback_text;
}

// One connection reset under a request in flight is one failed transaction, though every tag of
// the device shows it: the device retries once and stays online.
TEST_F(WriteOutcomeRun, OneResetCountsOnce) {
    const std::string prefix = "[WARN] [HMI-Modbus] device=" + Device().name + " ";
    const auto sent = [&] {
        std::size_t bytes = 0;
        for (const auto& connection : relay->Sent()) bytes += connection.size();
        return bytes;
    };
    relay->Stall(true);
    const std::size_t before = sent();
    ASSERT_TRUE(TickUntil(*runtime, [&] { return sent() > before; })) << "no request went out";
    relay->Reset();
    relay->Stall(false);
    bool offline = false;
    ASSERT_TRUE(TickUntil(*runtime, [&] {
        offline |= !Device().online;
        return CountLogLines(prefix + "通信重试 1/3") == 1 && Device().status_text == "在线";
    })) << Device().status_text;
    EXPECT_FALSE(offline);
    EXPECT_EQ(CountLogLines(prefix + "通信重试 2/3"), 0u);
}

// A connection reset while idle costs nothing: the next request goes out on a new one.
TEST_F(WriteOutcomeRun, AResetWhileIdleCostsNoReading) {
    const std::string prefix = "[WARN] [HMI-Modbus] device=" + Device().name + " ";
    relay->Reset();
    // Two passes of three twelve-byte read requests on the new connection.
    const auto passes_on_new_connection = [&] {
        const auto sent = relay->Sent();
        return sent.size() == 2 && sent.back().size() >= 2 * 3 * 12;
    };
    bool offline = false;
    ASSERT_TRUE(TickUntil(*runtime, [&] {
        offline |= !Device().online;
        return passes_on_new_connection();
    })) << relay->accepted();
    EXPECT_FALSE(offline);
    EXPECT_EQ(CountLogLines(prefix + "通信重试 1/3"), 0u);
}

// A release the PLC refuses: the operator is told it was refused and that the output may be
// on, the lane keeps trying at its pace, and once the lane is reconfigured and owes it no more,
// the ribbon's mark goes with a word that nothing writes it any more.
TEST_F(WriteOutcomeRun, ARefusedReleaseIsOwedWhileTheLaneWritesIt) {
    HmiWidget& button = Widget(1);
    ASSERT_TRUE(hmi::RunWidgetAction(runtime->model, runtime->state, runtime->host, button, true, false, false));
    ASSERT_TRUE(hmi::RunWidgetAction(runtime->model, runtime->state, runtime->host, button, false, true, false));
    ASSERT_TRUE(TickUntil(*runtime, [&] { return !runtime->state.owed_releases.empty(); })) << button.feedback_text;
    EXPECT_TRUE(button.feedback_text.starts_with("松开写入被 PLC 拒绝：点动 ← 0")) << button.feedback_text;
    EXPECT_TRUE(Contains(button.feedback_text, "输出可能仍为 ON；通信通道将重试写入松开值 0，直到 PLC 确认"))
        << button.feedback_text;
    EXPECT_FALSE(Contains(button.feedback_text, "设备恢复应答后")) << button.feedback_text;
    EXPECT_TRUE(Device().online) << "the PLC answers";

    runtime->model.devices[0].poll_ms = 500;
    runtime->model.MarkChanged(MaskOf(RecordCollection::Devices));
    ASSERT_TRUE(TickUntil(*runtime, [&] { return runtime->state.owed_releases.empty(); }));
    EXPECT_TRUE(button.feedback_text.starts_with("松开未补写：点动 ← 0")) << button.feedback_text;
    EXPECT_TRUE(Contains(button.feedback_text, "输出可能仍为 ON")) << button.feedback_text;
}

}  // namespace
