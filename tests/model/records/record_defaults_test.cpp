/*
 * Pins what default-constructed HMI records contain and what their operator== counts as a
 * difference. The defaults tests read const objects that nothing has touched, so a changed
 * initializer shows up here. The equality tests start from a default record, alter one thing and
 * compare with a fresh or copied record. Tags leave their runtime fields out of the comparison,
 * while devices and widgets include theirs. No state is shared between the tests, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/records/all_records.h"

namespace {

TEST(RecordDefaults, WidgetIsANumericDisplayWithTwoStatesAndTheLShape) {
    const HmiWidget w;
    EXPECT_EQ(w.type, kHmiWidgetNumericDisplay);
    EXPECT_EQ(w.name, "数值显示1");
    EXPECT_EQ(w.x, 100.0f);
    EXPECT_EQ(w.y, 100.0f);
    EXPECT_EQ(w.width, 180.0f);
    EXPECT_EQ(w.height, 56.0f);
    EXPECT_EQ(w.state_count, 2);
    EXPECT_EQ(w.state_texts[0], "关闭");
    EXPECT_EQ(w.state_texts[1], "打开");
    // Slots beyond state_count still exist: only 0 and 1 are filled, and slot 2 holds an empty
    // text.
    EXPECT_EQ(w.state_texts[2], "");
    EXPECT_EQ(w.state_backgrounds[0], 0xff394a59u);
    EXPECT_EQ(w.state_backgrounds[1], 0xff27ae60u);
    EXPECT_EQ(w.state_foregrounds[15], 0u);
    EXPECT_EQ(w.vector_symbol, -1);
    EXPECT_EQ(w.click_action, -1);
    EXPECT_EQ(w.component_slot, -1);
    EXPECT_EQ(w.direct_word_order, -1);
    EXPECT_EQ(w.clock_format, "%Y-%m-%d %H:%M:%S");
    EXPECT_EQ(w.custom_path.points.size(), 6u);
    // The extra parentheses are needed: the preprocessor would otherwise split the braced point at
    // its comma and hand the macro three arguments.
    EXPECT_EQ(w.custom_path.points[4], (HmiPathPoint{55, 80}));
    EXPECT_TRUE(w.custom_path.closed);
    EXPECT_TRUE(w.custom_path.IsValid());
    EXPECT_FALSE(w.write_target.device.has_value());
    EXPECT_EQ(w.alarm_header_color, 0xffffb82eu);
}

TEST(RecordDefaults, PageFollowsTheThemeAndFillsWithItsImage) {
    const HmiPage p;
    EXPECT_EQ(p.design_width, 1280.0f);
    EXPECT_EQ(p.design_height, 720.0f);
    EXPECT_EQ(p.name, "主运行页面");
    EXPECT_TRUE(p.follow_theme);
    EXPECT_EQ(p.background_image_mode, 2);
    EXPECT_EQ(p.background, 0xff101923u);
    // The page's step is the plain default step, so the role 1 checked next is also what a fresh
    // HmiMacroStep asks for.
    EXPECT_EQ(p.on_enter, HmiMacroStep{});
    EXPECT_EQ(p.on_enter.required_role, 1);
}

TEST(RecordDefaults, DeviceTagAlarmAndRecipeItem) {
    const HmiDevice d;
    EXPECT_EQ(d.name, "PLC 1");
    EXPECT_EQ(d.host, "192.168.1.10");
    EXPECT_EQ(d.tcp_port, 502);
    EXPECT_EQ(d.serial_port, "COM1");
    EXPECT_EQ(d.baud, 19200);
    EXPECT_EQ(d.parity, 2);
    EXPECT_EQ(d.s7_slot, 1);
    EXPECT_EQ(d.opc_application_uri, "urn:varodir:hmi");
    EXPECT_EQ(d.status_text, "未连接");
    EXPECT_TRUE(d.enabled);

    const HmiTag t;
    EXPECT_EQ(t.name, "变量1");
    EXPECT_EQ(t.address, "D0");
    EXPECT_EQ(t.function, 3);
    EXPECT_EQ(t.value_type, kHmiValueInt16);
    EXPECT_EQ(t.opc_array_index, -1);
    EXPECT_EQ(t.string_registers, 16);
    EXPECT_TRUE(t.string_null_terminated);
    EXPECT_EQ(t.scale, 1.0);
    EXPECT_TRUE(t.valid);

    const HmiAlarmRule a;
    EXPECT_TRUE(a.enabled);
    EXPECT_TRUE(a.bit_alarm);
    EXPECT_EQ(a.bit_index, 0);
    EXPECT_EQ(a.trigger_value, 1);
    EXPECT_EQ(a.compare_operator, kHmiCompareEqual);
    EXPECT_EQ(a.group, "默认");
    EXPECT_EQ(a.content, "设备报警");
    EXPECT_EQ(a.on_raised.required_role, 1);
    EXPECT_EQ(a.on_recovered.required_role, 1);

    const HmiRecipeItem item;
    EXPECT_EQ(item.type, kHmiValueInt16);
    // The bounds are the full Int16 range, in step with the default type. They are ordinary
    // fields, so setting another type afterwards leaves them as they are.
    EXPECT_EQ(item.min, -32768.0);
    EXPECT_EQ(item.max, 32767.0);
    EXPECT_EQ(item.scale, 1.0);
    EXPECT_EQ(item.offset, 0.0);

    const HmiMacro m;
    EXPECT_EQ(m.name, "动作宏1");
    // A macro starts at role 2, whereas the single steps held by pages and alarm rules start at
    // role 1.
    EXPECT_EQ(m.required_role, 2);
    EXPECT_TRUE(m.enabled);

    EXPECT_EQ(HmiTrendConfig{}.interval_ms, 1000);
    EXPECT_EQ(HmiAccessConfig{}.idle_minutes, 10);
    EXPECT_TRUE(HmiAccessConfig{}.IsValid());
    EXPECT_EQ(HmiMasterAppearance{}.background, 0xff17283du);
    EXPECT_TRUE(HmiMasterAppearance{}.IsValid());
}

// One row of the tag comparison: a label for failure output, a change applied to a default tag,
// and whether the tag must still equal a default one afterwards.
struct TagChange {
    const char* what;
    std::function<void(HmiTag&)> change;
    bool stays_equal;
};

// The first seven rows hold what a running tag picks up and must not make it unequal. The other
// rows are settings, down to the fields of the nested on_change step, where one difference is
// enough.
TEST(RecordEquality, TagComparesSettingsButNotItsTextOrRuntimeFields) {
    const std::vector<TagChange> changes = {
        {"text_value", [](HmiTag& t) { t.text_value = "abc"; }, true},
        {"value", [](HmiTag& t) { t.value = 5; }, true},
        {"valid", [](HmiTag& t) { t.valid = false; }, true},
        {"status", [](HmiTag& t) { t.status = "x"; }, true},
        {"failures", [](HmiTag& t) { t.failures = 2; }, true},
        {"updated_ns", [](HmiTag& t) { t.updated_ns = 9; }, true},
        {"last_command_id", [](HmiTag& t) { t.last_command_id = 9; }, true},
        {"id", [](HmiTag& t) { t.id = 2; }, false},
        {"name", [](HmiTag& t) { t.name = "n"; }, false},
        {"comment", [](HmiTag& t) { t.comment = "c"; }, false},
        {"imported", [](HmiTag& t) { t.imported = true; }, false},
        {"opc_array_index", [](HmiTag& t) { t.opc_array_index = 0; }, false},
        {"string_encoding", [](HmiTag& t) { t.string_encoding = 1; }, false},
        {"string_null_terminated", [](HmiTag& t) { t.string_null_terminated = false; }, false},
        {"word_order", [](HmiTag& t) { t.word_order = 1; }, false},
        {"offset", [](HmiTag& t) { t.offset = 0.5; }, false},
        {"on_change.value", [](HmiTag& t) { t.on_change.value = 1; }, false},
        {"on_change.alarm_id", [](HmiTag& t) { t.on_change.alarm_id = 1; }, false},
        {"on_change_delta", [](HmiTag& t) { t.on_change_delta = 0.5; }, false},
        {"scale NaN", [](HmiTag& t) { t.scale = std::numeric_limits<double>::quiet_NaN(); }, false},
    };
    for (const TagChange& c : changes) {
        // A new tag for each row keeps changes from adding up; a leftover setting would make the
        // later rows unequal for the wrong reason.
        HmiTag changed;
        c.change(changed);
        EXPECT_EQ(HmiTag{} == changed, c.stays_equal) << c.what;
    }
    // NaN differs from itself, so a tag with a NaN scale is unequal even to its own copy. Code
    // that looks for edits with == would therefore see such a tag as changed every time.
    HmiTag nan_tag;
    nan_tag.scale = std::nan("");
    const HmiTag nan_copy = nan_tag;
    EXPECT_FALSE(nan_tag == nan_copy);
}

TEST(RecordEquality, DeviceComparesRuntimeStatusAndEveryBindingField) {
    HmiDevice d;
    d.status_text = "已连接";
    EXPECT_FALSE(HmiDevice{} == d);
    // Going back to the default isolates the next change; otherwise the status text set above
    // would already explain the inequality.
    d = HmiDevice{};
    d.online = true;
    EXPECT_FALSE(HmiDevice{} == d);
    d = HmiDevice{};
    d.vendor_options.push_back({"k", "v"});
    // The copy is taken after the option is added, so both lists have one entry with the same key.
    // Only a comparison that reaches into the elements finds the different value.
    HmiDevice other = d;
    other.vendor_options[0].value = "w";
    EXPECT_FALSE(d == other);
    d = HmiDevice{};
    d.on_offline.tag_id = 5;
    EXPECT_FALSE(HmiDevice{} == d);
}

// Fields follow plain float comparison with no tolerance: the two zeros are equal although their
// bits differ, and the smallest step above zero already counts as a change. A bytewise comparison
// would fail the first check.
TEST(RecordEquality, FloatFieldsCompareExactly) {
    HmiWidget a;
    HmiWidget b;
    a.x = -0.0f;
    b.x = 0.0f;
    EXPECT_TRUE(a == b);
    b.x = std::nextafter(0.0f, 1.0f);
    EXPECT_FALSE(a == b);
    HmiPage p;
    p.border_width = std::numeric_limits<float>::quiet_NaN();
    const HmiPage q = p;
    EXPECT_FALSE(p == q);
}

TEST(RecordEquality, WidgetComparesRuntimeFieldsAndItsEmbeddedTarget) {
    HmiWidget w;
    w.feedback_text = "已写入";
    EXPECT_FALSE(HmiWidget{} == w);
    w = HmiWidget{};
    // An optional holding a default device is not the same as an empty one, even though no setting
    // inside it was changed.
    w.write_target.device = HmiDevice{};
    EXPECT_FALSE(HmiWidget{} == w);
    w = HmiWidget{};
    // Slot 15 lies far beyond the default state_count of 2, yet its text still takes part in the
    // comparison.
    w.state_texts[15] = "x";
    EXPECT_FALSE(HmiWidget{} == w);
}

TEST(RecordEquality, WriteTargetNeedsTheSameDevicePresence) {
    HmiWriteTarget with_device;
    with_device.device = HmiDevice{};
    HmiWriteTarget without_device;
    EXPECT_FALSE(with_device == without_device);
    EXPECT_TRUE(HmiWriteTarget{} == without_device);
    // This comes after the check against a default target, which needs without_device unchanged.
    without_device.decimal_digits = 2;
    EXPECT_FALSE(HmiWriteTarget{} == without_device);

    // The embedded tag brings its own equality along, so the value and status it picks up at run
    // time leave the write target equal.
    HmiWriteTarget a;
    a.tag.value = 12;
    a.tag.status = "写入应答已收到，等待读取反馈";
    EXPECT_TRUE(a == HmiWriteTarget{}) << "runtime tag fields do not count";
}

TEST(RecordEquality, CustomPathComparesClosedFlagCurvesAndHoles) {
    HmiCustomPath open_path;
    open_path.closed = false;
    EXPECT_FALSE(HmiCustomPath{} == open_path);
    HmiCustomPath curved;
    // Six default curves, one for each default point, still make the path unequal: the list itself
    // is compared, not only what its entries would change.
    curved.curves.assign(curved.points.size(), HmiPathCurve{});
    EXPECT_FALSE(HmiCustomPath{} == curved);
    HmiCustomPath with_hole;
    // A hole is itself a HmiCustomPath, so comparing holes runs the same comparison one level
    // down, to the single coordinate changed below.
    with_hole.holes.push_back(HmiCustomPath{});
    HmiCustomPath other_hole = with_hole;
    other_hole.holes[0].points[0].x = 16;
    EXPECT_FALSE(with_hole == other_hole);
}

TEST(RecordEquality, AlarmRuleMacroRecipeAndMasterCompareEveryField) {
    HmiAlarmRule rule;
    rule.active = true;
    EXPECT_FALSE(HmiAlarmRule{} == rule);
    HmiMacro macro;
    macro.steps.push_back({});
    HmiMacro other = macro;
    // Both macros have one step, so the lists match in length and only the role inside the step, 2
    // instead of the default 1, tells them apart.
    other.steps[0].required_role = 2;
    EXPECT_FALSE(macro == other);
    HmiRecipe recipe;
    recipe.items.push_back({});
    HmiRecipe changed = recipe;
    changed.items[0].binding = "sig";
    EXPECT_FALSE(recipe == changed);
    HmiVisualMaster master;
    HmiVisualMaster moved = master;
    // The changed coordinate sits three levels down, in the path of the appearance of the master,
    // and must still reach the outer comparison.
    moved.appearance.path.points[0].y = 21;
    EXPECT_FALSE(master == moved);
}

}  // namespace
