/*
 * Commits typed numbers and texts through a widget and checks what reaches the tag, which message
 * a refusal gives and whether the entry stays open. An entry works in two stages: opening it
 * captures the tag, device and digit settings in write_target, and committing compares them with
 * the settings of that moment before anything is written. The tests open an entry, change
 * something in between and then commit. Numbers and texts take separate commit functions but share
 * the captured target.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "model/records/enumerations.h"
#include "runtime/runtime_test_host.h"
#include "runtime/runtime_tick.h"
#include "runtime/value_input_commit.h"

namespace {

// One value box and its internal write tag; commits go straight to the tag.
class ValueInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = std::make_unique<RuntimeFixture>();
        HmiTag tag;
        tag.id = 1;
        tag.name = "设定值";
        tag.source = kHmiSourceInternal;
        tag.writable = true;
        runtime->model.tags.push_back(tag);
        widget.id = 10;
        widget.type = kHmiWidgetNumericDisplay;
        widget.tag_id = 1;
        widget.input_enabled = true;
    }
    // Looks the tag up on each call, so it stays right when the tag list is rebuilt. The tag must
    // exist, because the result is dereferenced unchecked.
    HmiTag& Tag() { return *hmi::FindTag(runtime->model, runtime->state, 1); }
    HmiDevice* WriteDevice() { return hmi::WriteDeviceOf(runtime->model, runtime->state, &Tag()); }
    bool CommitNumber() { return hmi::CommitNumericInput(runtime->model, runtime->state, runtime->host, widget); }
    bool CommitText() { return hmi::CommitTextInput(runtime->model, runtime->state, runtime->host, widget); }
    // Opens the entry the way the page does: the target is captured with the current settings.
    void Open(int value_type, int integers, int decimals) {
        Tag().value_type = value_type;
        widget.integer_digits = integers;
        widget.decimal_digits = decimals;
        widget.input_open = widget.input_ready = true;
        // The device is null because the fixture's tag is internal. Tests that turn it into a
        // device tag capture the target again themselves.
        widget.write_target = HmiWriteTarget(&Tag(), nullptr, integers, decimals);
    }

    std::unique_ptr<RuntimeFixture> runtime;
    HmiWidget widget;
};

TEST_F(ValueInputTest, NumericInputMatrix) {
    struct Case {
        int type;
        int integers;
        int decimals;
        const char* text;
        double written;       // when accepted
        const char* message;  // when refused
    };
    // Must outlive the table, which keeps only its c_str pointer.
    const std::string too_long(33, '1');
    // Integer types store the entry shifted by the decimals: with two decimals "-327.68" becomes
    // -32768, the lowest Int16, and "-327.69" would be -32769 and is refused. The range in the
    // message is shifted back the same way. Float32 stores the number as typed, so "1.5" stays
    // 1.5. The longest Float32 case is kept in double precision, since rounding it to a float
    // would miss the expected value. A wrong character is reported before the digit counts, and an
    // entry of 33 characters gets the same message as an empty one.
    const Case cases[] = {
        {kHmiValueInt16, 3, 2, "-327.68", -32768.0, nullptr},
        {kHmiValueInt16, 3, 2, "327.67", 32767.0, nullptr},
        {kHmiValueInt16, 3, 2, "-327.69", 0.0, "超出写入变量的数据类型范围（Int16，可输入 -327.68～327.67），未发送"},
        {kHmiValueInt16, 3, 2, "+1.5", 150.0, nullptr},
        {kHmiValueUInt16, 5, 0, "-1", 0.0, "超出写入变量的数据类型范围（UInt16，可输入 0～65535），未发送"},
        {kHmiValueUInt32, 10, 0, "4294967295", 4294967295.0, nullptr},
        {kHmiValueUInt32, 10, 0, "4294967296", 0.0,
         "超出写入变量的数据类型范围（UInt32，可输入 0～4294967295），未发送"},
        {kHmiValueInt32, 10, 0, "-2147483648", -2147483648.0, nullptr},
        {kHmiValueInt32, 12, 3, "2147483.648", 0.0,
         "超出写入变量的数据类型范围（Int32，可输入 -2147483.648～2147483.647），未发送"},
        {kHmiValueFloat32, 6, 1, "1.5", 1.5, nullptr},
        {kHmiValueFloat32, 6, 1, "1.55", 0.0, "整数位或小数位超出控件设置，不会自动截断"},
        {kHmiValueFloat32, 12, 9, "99999999999.999999999", 99999999999.999999999, nullptr},
        {kHmiValueInt16, 3, 0, "1.5", 0.0, "整数位或小数位超出控件设置，不会自动截断"},
        {kHmiValueInt16, 3, 0, "1234", 0.0, "整数位或小数位超出控件设置，不会自动截断"},
        {kHmiValueInt16, 3, 2, "+", 0.0, "整数位或小数位超出控件设置，不会自动截断"},
        {kHmiValueInt16, 3, 2, "-", 0.0, "整数位或小数位超出控件设置，不会自动截断"},
        {kHmiValueInt16, 3, 2, ".", 0.0, "整数位或小数位超出控件设置，不会自动截断"},
        {kHmiValueInt16, 3, 2, "1.2.3", 0.0, "只允许十进制数字、小数点和首位正负号"},
        {kHmiValueInt16, 3, 2, "1e2", 0.0, "只允许十进制数字、小数点和首位正负号"},
        {kHmiValueInt16, 3, 2, "", 0.0, "请输入数值"},
        {kHmiValueInt32, 12, 9, too_long.c_str(), 0.0, "请输入数值"},
    };
    for (const Case& c : cases) {
        Open(c.type, c.integers, c.decimals);
        // No accepted case writes 7, so finding it afterwards proves that a refusal wrote nothing.
        // It may be set after Open because the value is not part of the captured target.
        Tag().value = 7.0;
        widget.edit_number = c.text;
        const bool accepted = CommitNumber();
        if (c.message == nullptr) {
            EXPECT_TRUE(accepted) << c.text << ": " << widget.input_message;
            EXPECT_DOUBLE_EQ(Tag().value, c.written) << c.text;
            EXPECT_FALSE(widget.input_open) << c.text;
        } else {
            EXPECT_FALSE(accepted) << c.text;
            EXPECT_EQ(widget.input_message, c.message) << c.text;
            EXPECT_EQ(Tag().value, 7.0) << c.text << ": nothing written";
            EXPECT_TRUE(widget.input_open && widget.input_ready) << c.text << ": stays open";
        }
    }
}

TEST_F(ValueInputTest, ChangedTargetIsRefusedUntilReopened) {
    // The lambdas reach the fixture through this when they are called, so they act on the runtime
    // that SetUp has just built.
    const std::function<void()> changes[] = {
        [this] { Tag().address = "D100"; },
        [this] { Tag().comment = "新注释"; },
        [this] { Tag().value_type = kHmiValueInt32; },
        [this] { widget.decimal_digits = 1; },
        [this] { widget.integer_digits = 4; },
        [this] { runtime->model.tags.clear(); },
    };
    for (const auto& change : changes) {
        // Each change needs a fresh runtime, since the one before altered the tag. Open then
        // resets the digits and captures the target anew.
        SetUp();
        Open(kHmiValueInt16, 3, 2);
        change();
        // With one decimal left, "1.00" also has too many digits, yet the expected message is the
        // one for the changed target: that check comes first.
        widget.edit_number = "1.00";
        EXPECT_FALSE(CommitNumber());
        EXPECT_TRUE(widget.input_message == "地址或格式已改变，请取消后重新输入" ||
                    (runtime->model.tags.empty() && widget.input_message == "未绑定可写变量，未发送"))
            << widget.input_message;
        EXPECT_TRUE(widget.input_open);
        // With the tags cleared there is nothing for Tag() to find. Otherwise 100 is what "1.00"
        // would have written with two decimals.
        if (!runtime->model.tags.empty()) {
            EXPECT_NE(Tag().value, 100.0);
        }
    }
    // The value and status the engine keeps are no settings: a new reading changes nothing.
    SetUp();
    Open(kHmiValueInt16, 3, 2);
    Tag().value = 55.0;
    Tag().status = "读取超时";
    Tag().valid = false;
    widget.edit_number = "1.00";
    EXPECT_TRUE(CommitNumber()) << widget.input_message;
    EXPECT_EQ(Tag().value, 100.0);
}

TEST_F(ValueInputTest, DeviceSettingsAreCapturedButItsRuntimeStateIsNot) {
    HmiDevice device;
    device.id = 4;
    runtime->model.devices.push_back(device);
    Tag().source = kHmiSourceDevice;
    Tag().device_id = 4;
    Tag().value_type = kHmiValueInt16;
    widget.write_target = HmiWriteTarget(&Tag(), WriteDevice(), 6, 0);
    ASSERT_TRUE(widget.write_target.device.has_value());
    runtime->model.devices[0].online = true;
    runtime->model.devices[0].status_text = "在线";
    // Going online and a new status text leave the target equal, so a reconnect does not spoil an
    // open entry. The unit number below is a setting and does.
    EXPECT_EQ(HmiWriteTarget(&Tag(), WriteDevice(), 6, 0), widget.write_target);
    runtime->model.devices[0].local_unit = 2;
    widget.input_open = widget.input_ready = true;
    widget.edit_number = "5";
    EXPECT_FALSE(CommitNumber());
    EXPECT_EQ(widget.input_message, "地址或格式已改变，请取消后重新输入");
}

TEST_F(ValueInputTest, TextCommitChecksTypeTargetAndRegisterRoom) {
    Open(kHmiValueInt16, 0, 0);
    widget.edit_text = "abc";
    EXPECT_FALSE(CommitText());
    EXPECT_EQ(widget.input_message, "未绑定可写文本变量，未发送");

    // The register count is part of the captured target, so it is set before Open.
    Tag().string_registers = 2;
    Tag().string_encoding = 1;
    Open(kHmiValueString, 0, 0);
    widget.edit_text = "中文";
    EXPECT_TRUE(CommitText()) << widget.input_message << ": internal tags have no registers";
    EXPECT_EQ(Tag().text_value, "中文");

    HmiDevice device;
    device.id = 4;
    device.transport = kHmiTransportModbusTcp;
    runtime->model.devices.push_back(device);
    Tag().source = kHmiSourceDevice;
    Tag().device_id = 4;
    // Opened by hand, because Open would capture the target without the device.
    widget.input_open = widget.input_ready = true;
    widget.write_target = HmiWriteTarget(&Tag(), WriteDevice(), 0, 0);
    // Two 16-bit registers hold four bytes, and three Chinese characters need at least six even at
    // two bytes each.
    widget.edit_text = "中文字";
    // The trace must not grow either: a refused text leaves no sign of a write.
    const std::size_t queued = runtime->state.action_trace.size();
    EXPECT_FALSE(CommitText());
    EXPECT_NE(widget.input_message.find("超过寄存器容量"), std::string::npos) << widget.input_message;
    EXPECT_EQ(Tag().text_value, "中文");
    EXPECT_EQ(runtime->state.action_trace.size(), queued);

    // Eight registers would now hold the text, so the refusal can only come from the target,
    // captured with two.
    Tag().string_registers = 8;
    EXPECT_FALSE(CommitText());
    EXPECT_EQ(widget.input_message, "地址或文本布局已改变，请取消后重新输入");
}

}  // namespace
