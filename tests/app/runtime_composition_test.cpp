// The runtime's cases that need the composed program: the runtime reaching another subsystem's
// state through the program's real adapters.
#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "comm/private_config_folder.h"
#include "display/display_state.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_support.h"
#include "vision/vision_state.h"

namespace {

// A vision parameter write goes through the program's vision link: without a link the value is
// kept in the vision state for the link to come, with one it needs the key marked valid.
TEST(RuntimeComposition, VisionParameterWithoutALinkIsSimulated) {
    auto hmi = MakeHmi();
    HmiTag parameter;
    parameter.id = 3;
    parameter.source = kHmiSourceVisionParameter;
    parameter.address = "曝光";
    parameter.writable = true;
    hmi->tags = {parameter};
    EXPECT_TRUE(hmi->WriteTagValue(3, 12));
    EXPECT_EQ(hmi->vision_state->vision_parameter_values["曝光"], 12);
    hmi->vision_state->vision_write_value = [](const std::string&, double) { return true; };
    EXPECT_FALSE(hmi->WriteTagValue(3, 13)) << "the key is not marked valid by the link";
    EXPECT_EQ(hmi->FindTag(3)->status, "参数未连接，写入未发送");
    hmi->vision_state->vision_value_valid["曝光"] = true;
    EXPECT_TRUE(hmi->WriteTagValue(3, 13));
    EXPECT_EQ(hmi->FindTag(3)->status, "等待视觉参数写入确认");
}

// A running program with a field-write approved PLC behind a held widget: the held press is the
// display's, its release the runtime's stop.
class RuntimeCompositionHeldOutput : public PrivateConfigFolder {
protected:
    void SetUp() override {
        PrivateConfigFolder::SetUp();
        hmi = MakeHmi();
        HmiDevice device = UnreachableTcpDevice(1);
        device.name = "灌装线PLC";
        ApproveFieldWrites(device);
        hmi->devices.push_back(device);
        HmiTag tag = WritableRegisterTag(1, 1);
        tag.name = "灌装阀";
        hmi->tags = {tag};
        HmiWidget widget;
        widget.id = 7;
        widget.tag_id = 1;
        widget.click_action = 1;
        widget.click_value = 1.0;
        hmi->widgets.push_back(widget);
        hmi->SetRunning(true);
    }
    void TearDown() override {
        hmi->SetRunning(false);
        hmi.reset();
        PrivateConfigFolder::TearDown();
    }

    std::unique_ptr<RuntimeHmi> hmi;
};

// A device output held when communication stops is released by its stopping lane; the page
// says so rather than sending a second release through a stopped engine.
TEST_F(RuntimeCompositionHeldOutput, StoppingCommunicationAccountsForAHeldDeviceOutput) {
    hmi->display_state->held_presses.Watch(7, 1);
    hmi->SetRunning(false);
    EXPECT_TRUE(hmi->display_state->held_presses.Empty());
    ASSERT_FALSE(hmi->runtime_state->action_trace.empty());
    const HmiActionTraceEntry& last = hmi->runtime_state->action_trace.back();
    EXPECT_EQ(last.text, "松开（通信停止）：通信通道停止时已写出松开值 0");
    EXPECT_EQ(last.level, 0);
    EXPECT_EQ(hmi->widgets[0].feedback_text, last.text);
}

}  // namespace
