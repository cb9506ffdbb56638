/*
 * Exercises the two functions that write a tag's value or text, and the feedback a widget shows. A
 * write passes several gates: the session's role, a running recipe transfer, the field write lock
 * and whether communication runs. Each test opens or closes one gate and reads the outcome from
 * the tag's status, the log and the runtime state. Numbers and texts do not meet the gates in the
 * same order, and a momentary release is let through where an ordinary write is not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "comm/private_config_folder.h"
#include "runtime/engine_test_host.h"
#include "runtime/runtime_test_support.h"
#include "support/login_required_config.h"

namespace {

constexpr const char* kLocked =
    "PLC写入已锁定：须填写PLC型号、固件和现场验收记录，并与当前通信配置重新确认；只读通信可正常运行";

class ValueWrites : public PrivateConfigFolder {
protected:
    void SetUp() override {
        PrivateConfigFolder::SetUp();
        runtime = std::make_unique<EngineFixture>();
        HmiDevice device = UnreachableTcpDevice(1);
        device.name = "写入测试PLC";
        runtime->model.devices.push_back(device);
        // Tag 1 is the register tag and the other two are copies of it, so all three are writable.
        // Tag 2 differs in its type and tag 3 in its source, which takes it past the device gates.
        const HmiTag plc = WritableRegisterTag(1, 1);
        HmiTag text = plc;
        text.id = 2;
        text.value_type = kHmiValueString;
        HmiTag internal = plc;
        internal.id = 3;
        internal.source = kHmiSourceInternal;
        runtime->model.tags = {plc, text, internal};
    }
    void TearDown() override {
        // The engine is stopped before it is destroyed, and both happen before the base class
        // tears down the folder.
        runtime->SetRunning(false);
        runtime.reset();
        PrivateConfigFolder::TearDown();
    }
    HmiTag& Tag(int id) { return *hmi::FindTag(runtime->model, runtime->state, id); }
    bool WriteValue(int id, double value, bool momentary = false) {
        return hmi::WriteTagValue(runtime->model, runtime->state, runtime->host, id, value, momentary);
    }
    bool WriteText(int id, const std::string& text) {
        return hmi::WriteTagText(runtime->model, runtime->state, runtime->host, id, text);
    }

    std::unique_ptr<EngineFixture> runtime;
};

TEST_F(ValueWrites, FieldWriteLockRefusesAndSaysWhy) {
    runtime->SetRunning(true);
    EXPECT_FALSE(WriteValue(1, 5));
    EXPECT_EQ(Tag(1).status, kLocked);
    EXPECT_TRUE(EndsWith(LastLogLine(), std::string("[WARN] [HMI-Write] ") + kLocked + " tag=1"));
    // The refusal comes before queueing, so nothing is left to be sent later.
    EXPECT_TRUE(runtime->state.pending_writes.empty());
    EXPECT_FALSE(WriteText(2, "AB"));
    EXPECT_EQ(Tag(2).status, kLocked);
}

TEST_F(ValueWrites, ReadOnlySessionIsRefusedButAReleaseGoesOn) {
    // Nobody logs in after this, so the session can only read.
    runtime->state.access_session.ApplyConfig(LoginRequiredConfig());
    EXPECT_FALSE(WriteValue(3, 5));
    EXPECT_TRUE(EndsWith(LastLogLine(), "[WARN] [HMI-Access] write_denied tag=3"));
    EXPECT_TRUE(runtime->state.login_prompt_requested);
    EXPECT_EQ(Tag(3).value, 0);
    runtime->state.login_prompt_requested = false;
    // Zero together with the momentary flag is what makes this call a release.
    EXPECT_TRUE(WriteValue(3, 0, true)) << "the release of a held button needs no role";
    EXPECT_FALSE(runtime->state.login_prompt_requested);

    HmiTag& text = Tag(2);
    // An internal tag leaves the session's role as the reason for the refusal.
    text.source = kHmiSourceInternal;
    const std::size_t lines = HmiLogger::Instance().Recent().size();
    EXPECT_FALSE(WriteText(2, "AB"));
    EXPECT_EQ(HmiLogger::Instance().Recent().size(), lines) << "a text write is refused silently";
    EXPECT_FALSE(runtime->state.login_prompt_requested);
}

TEST_F(ValueWrites, RecipeTransferBlocksWritesUntilAReleaseStopsIt) {
    runtime->state.recipe_transfer.state = HmiRecipeTransfer::kAwaitingReadback;
    EXPECT_FALSE(WriteValue(3, 5));
    // The refusal shows nothing on the tag. The release below is not only let through, it also
    // ends the transfer.
    EXPECT_EQ(Tag(3).status, "");
    EXPECT_FALSE(WriteText(2, "AB"));
    EXPECT_TRUE(WriteValue(3, 0, true));
    EXPECT_EQ(runtime->state.recipe_transfer.state, HmiRecipeTransfer::kStopped);
    EXPECT_EQ(runtime->state.recipe_transfer.detail, "已停止后续下发；已发送项可能已执行，不自动回滚");
}

TEST_F(ValueWrites, CommunicationOffIsCheckedAfterTheLockForNumbersBeforeItForTexts) {
    // The engine was never started and the device is not approved, so both reasons apply and the
    // status tells which is checked first.
    EXPECT_FALSE(WriteValue(1, 5));
    EXPECT_EQ(Tag(1).status, kLocked);
    EXPECT_FALSE(WriteText(2, "AB"));
    EXPECT_EQ(Tag(2).status, "通信已停止或数据源不支持字符串");
    // With the lock out of the way the number gets as far as the communication check.
    ApproveFieldWrites(runtime->model.devices[0]);
    EXPECT_FALSE(WriteValue(1, 5));
    EXPECT_EQ(Tag(1).status, "通信已停止，命令未执行");
    // Cleared so that an empty status afterwards proves nothing was set.
    Tag(2).status.clear();
    EXPECT_FALSE(WriteText(2, std::string(4097, 'x')));
    EXPECT_EQ(Tag(2).status, "") << "an over-long text is refused before anything is shown";
}

TEST_F(ValueWrites, InternalTagsAndThePreviewTakeTheValueAtOnce) {
    EXPECT_TRUE(WriteValue(3, 42.5));
    EXPECT_EQ(Tag(3).value, 42.5);
    EXPECT_FALSE(WriteValue(2, 1)) << "a String tag takes texts only";
    // The preview takes values for device tags too, although the device is neither approved nor
    // running. A number that is not finite, such as NaN, is still refused.
    runtime->state.offline_preview = true;
    EXPECT_TRUE(WriteValue(1, 7));
    EXPECT_EQ(Tag(1).value, 7);
    EXPECT_EQ(Tag(1).status, "离线模拟");
    EXPECT_FALSE(WriteValue(1, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(WriteText(2, "预览"));
    EXPECT_EQ(Tag(2).text_value, "预览");
}

TEST_F(ValueWrites, WidgetFeedbackIsShownLoggedAndTraced) {
    HmiWidget widget;
    widget.id = 12;
    hmi::ShowWidgetFeedback(runtime->state, runtime->host, widget, "已写入", false);
    EXPECT_EQ(widget.feedback_text, "已写入");
    EXPECT_GT(widget.feedback_until_ms, 0);
    EXPECT_TRUE(EndsWith(LastLogLine(), "[INFO] [HMI-Event] 已写入 widget=12"));
    ASSERT_FALSE(runtime->state.action_trace.empty());
    EXPECT_EQ(runtime->state.action_trace.back().source, "控件 #12");
    HmiWidget step;
    // A macro step has no widget of its own and passes id 0. The trace then names the source by
    // the name given here, while the log line keeps the 0.
    step.id = 0;
    step.name = "宏 3 步骤 2";
    hmi::ShowWidgetFeedback(runtime->state, runtime->host, step, "拒绝", true);
    EXPECT_TRUE(EndsWith(LastLogLine(), "[WARN] [HMI-Event] 拒绝 widget=0"));
    EXPECT_EQ(runtime->state.action_trace.back().source, "宏 3 步骤 2");
    EXPECT_EQ(runtime->state.action_trace.back().level, 1);
}

}  // namespace
