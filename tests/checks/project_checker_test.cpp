// The project checker over small projects, each changed from a clean one in one respect; the
// findings are compared as whole lists, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "checks/checked_project.h"
#include "model/records/recipe_records.h"
#include "runtime/tag_binding_signature.h"

namespace {

// One table row: change is applied to a fresh CheckedProject, and expected must equal the whole
// compiled list, so an extra, missing or reordered finding fails the row just as a wrong text
// does.
struct CheckerCase {
    // Printed when the row fails; it is the only thing that tells the rows apart in the test
    // output.
    const char* what;
    std::function<void(CheckedProject&)> change;
    std::vector<Finding> expected;
};

// Source 3 ties the tag to device 1 at 4X10; other sources get device 0 and D0. So Tag(3, 3) is a
// writable tag on device 1, and Tag(3, 0, 6) is a string tag without a device.
HmiTag Tag(int id, int source = 0, int value_type = 1, bool writable = true) {
    HmiTag tag;
    tag.id = id;
    tag.source = source;
    tag.device_id = source == 3 ? 1 : 0;
    tag.address = source == 3 ? "4X10" : "D0";
    tag.value_type = value_type;
    tag.writable = writable;
    return tag;
}

HmiPage Page(int id, const std::string& name, bool common = false, bool popup = false) {
    HmiPage page;
    page.id = id;
    page.name = name;
    page.common = common;
    page.popup = popup;
    return page;
}

HmiWidget Widget(int id, int type, int tag_id = 0) {
    HmiWidget widget;
    widget.id = id;
    widget.type = type;
    widget.tag_id = tag_id;
    return widget;
}

// Only devices built here get transport 1; a plain HmiDevice keeps its default transport, which
// the shared-port case relies on.
HmiDevice RtuDevice(int id, const std::string& port, bool enabled = true) {
    HmiDevice device;
    device.id = id;
    device.transport = 1;
    device.serial_port = port;
    device.enabled = enabled;
    return device;
}

// The required role keeps the HmiMacroStep default, so a case about roles has to set it
// afterwards.
HmiMacroStep Step(int action, int tag_id = 0, double value = 0.0) {
    HmiMacroStep step;
    step.action = action;
    step.tag_id = tag_id;
    step.value = value;
    return step;
}

// The two literals join into one text, which must match the checker's wording byte for byte. The
// string is set up before main runs the tests, and Cases() copies it on its first call, so it is
// ready by then.
const std::string kWriteLock =
    "存在PLC写入绑定，但未完整填写型号、固件和现场验收记录，或验收配置指纹/本机凭据不匹配；"
    "生产运行允许只读通信，PLC写入将保持锁定。";

// Built once, on the first call. The lambdas capture nothing and touch only the project passed in,
// so the shared table carries no state from one row to the next.
const std::vector<CheckerCase>& Cases() {
    static const std::vector<CheckerCase> cases = {
        {"the first record with an id is never reported, later ones and non-positive ids are",
         [](CheckedProject& p) {
             // Of the ids 5, 5, 0, 5 the first is silent and the other three are reported in page
             // order. The widgets go as well, because one left on a replaced page would add a
             // finding of its own.
             p.pages = {Page(5, "A"), Page(5, "B"), Page(0, "C"), Page(5, "D")};
             p.widgets.clear();
             p.tags.push_back(Tag(-2));
         },
         {Error("页面", "编号无效或重复：5"), Error("页面", "编号无效或重复：0"), Error("页面", "编号无效或重复：5"),
          Error("变量", "编号无效或重复：-2")}},
        {"ids are compared within one collection only", [](CheckedProject& p) { p.widgets[0].id = 2; }, {}},
        {"a missing pack names the driver id, or says the transport has none",
         [](CheckedProject& p) {
             // Widget 1 reads through this device, so the bad pack is reported twice for the
             // device and once more for the widget's reading.
             p.devices[0].driver_id = "vendor.none";
             HmiDevice second;
             second.id = 2;
             // No driver id is set on this device, so its messages have none to quote. No widget
             // reads from device 2, hence no reading finding for it.
             second.profile = 99;
             p.devices.push_back(second);
         },
         {Error("设备 #1", "设备包不存在：vendor.none"), Error("设备 #1", "设备驱动不存在：vendor.none"),
          Error("设备 #2", "设备驱动不存在"), Error("设备 #2", "设备驱动不存在：当前通信方式没有可用设备包"),
          Error("读取", "设备包不存在：vendor.none", 1)}},
        {"a pack for another transport",
         [](CheckedProject& p) { p.devices[0].driver_id = "siemens.s7.tcp"; },
         {Error("设备 #1", "设备包与当前通信方式不匹配"), Error("设备 #1", "所选设备包不支持当前通信方式"),
          Error("读取", "设备包与当前通信方式不匹配", 1)}},
        {"later enabled RTU devices on the same port name the first; blanks and case do not matter",
         [](CheckedProject& p) {
             // Device 3 holds the port first. Device 7 matches it once the blank and the case are
             // ignored, yet its port as typed is still refused. Device 9 is disabled and device 10
             // is not on the serial transport, so neither counts as a user of COM1.
             p.devices.push_back(RtuDevice(3, "COM1"));
             p.devices.push_back(RtuDevice(7, "com1 "));
             p.devices.push_back(RtuDevice(9, "COM1", false));
             HmiDevice tcp;
             tcp.id = 10;
             tcp.serial_port = "COM1";
             p.devices.push_back(tcp);
         },
         {Error("设备 #7", "COM口编号无效"), Error("设备 #7", "串口与设备 #3 重复占用：COM1")}},
        {"page names, sizes, roles and flags",
         [](CheckedProject& p) {
             p.pages.push_back(Page(2, "主运行页面"));
             p.pages.push_back(Page(3, ""));
             p.pages.push_back(Page(4, "弹出", true, true));
             // The clean project has one page, so index 1 is page 2 and index 2 is page 3.
             // Findings come page by page, with the name judged before the size or role.
             p.pages[1].design_width = 0.0f;
             p.pages[2].required_role = 4;
         },
         {Error("页面 #2", "页面名称重复：主运行页面"), Error("页面 #2", "设计尺寸无效"),
          Error("页面 #3", "页面名称不能为空"), Error("页面 #3", "页面最低权限无效"),
          Error("页面 #4", "公共页面不能同时作为弹出页面")}},
        {"common layers: a page used twice, a nested common page, a layer that is no common page",
         [](CheckedProject& p) {
             p.pages.push_back(Page(4, "公共", true));
             p.pages[0].underlay_bottom = 4;
             p.pages[0].underlay_top = 4;
             // One assignment, two findings: page 4 is itself a common page and may not have
             // layers, and page 1, which it names, is not a common page.
             p.pages[1].underlay_middle = 1;
         },
         {Error("页面 #1", "同一公共页重复用于多个层：4"), Error("页面 #4", "公共层引用无效：1"),
          Error("页面 #4", "公共页不能嵌套公共层")}},
        {"a project without pages",
         [](CheckedProject& p) {
             p.pages.clear();
             p.widgets.clear();
         },
         {Error("页面", "工程没有页面")}},
        {"string table: a repeated key, and an over-long key whose id then names no text",
         [](CheckedProject& p) {
             p.localized_texts = {{1, "k", "中", "en"}, {2, "k", "中", "en"}, {3, std::string(97, 'x'), "", ""}};
             // Entry 2 repeats a key and is reported, but widget 1 can still refer to it. Entry 3
             // is refused in a way that leaves its id unknown, so only widget 2 gets a finding.
             p.widgets[0].text_resource_id = 2;
             p.widgets.push_back(Widget(2, 0));
             p.widgets[1].text_resource_id = 3;
         },
         {Error("字符串表", "编号、键或文本无效/重复"), Error("字符串表", "编号、键或文本无效/重复"),
          Error("字符串表", "控件引用的文本条目不存在", 2)}},
        {"tags: scaling, type and source, a missing device",
         [](CheckedProject& p) {
             p.tags.push_back(Tag(3));
             p.tags.back().scale = 0.0;
             p.tags.push_back(Tag(4, 0, 7));
             p.tags.push_back(Tag(5, -1));
             // The tag is read-only and its device 9 does not exist, so the missing device is the
             // one thing reported.
             p.tags.push_back(Tag(6, 3, 1, false));
             p.tags.back().device_id = 9;
         },
         {Error("变量 #3", "倍率或偏移无效"), Error("变量 #4", "数据来源或类型无效"),
          Error("变量 #5", "数据来源或类型无效"), Error("变量 #6", "引用的设备不存在")}},
        {"a Modbus string tag must use word registers",
         [](CheckedProject& p) {
             p.tags.push_back(Tag(3, 3, 6, false));
             p.tags.back().address = "0X5";
             p.tags.back().function = 1;
             p.tags.push_back(Tag(4, 3, 6, false));
             // One register past the upper limit of 123 that the message states.
             p.tags.back().string_registers = 124;
         },
         {Error("变量 #3", "文本仅支持字寄存器"), Error("变量 #4", "字符串容量须为1～123个寄存器")}},
        {"one write-lock warning per device however many writers reach it",
         [](CheckedProject& p) {
             p.tags.push_back(Tag(3, 3));
             p.tags.push_back(Tag(4, 3));
             // The macro writes tag 3, which sits on device 1 like tag 4. The warning is about the
             // device, so it appears once and not per tag or step.
             p.restricted_macros = {HmiMacro{}};
             p.restricted_macros[0].steps = {Step(1, 3)};
         },
         {Warning("设备 #1", kWriteLock)}},
        {"a direct address that writes reaches its device's write lock",
         [](CheckedProject& p) {
             // Type 2 is a numeric input, so the direct address is written as well as read. The
             // device is reached through read_device alone, without a tag.
             p.widgets[0].type = 2;
             p.widgets[0].direct_address = true;
             p.widgets[0].read_device = 1;
             p.widgets[0].read_area = "4X";
         },
         {Warning("设备 #1", kWriteLock)}},
        {"device events may not write; the role is tested even for no action",
         [](CheckedProject& p) {
             p.devices[0].on_online = Step(1, 1, 1.0);
             // Action 0 does nothing, but the step is still judged: role 0 is outside the accepted
             // range and makes the event's parameters invalid.
             p.devices[0].on_offline = Step(0);
             p.devices[0].on_offline.required_role = 0;
         },
         {Error("设备 #1 通信上线事件", "通信事件只允许视觉启停或界面语言切换，禁止自动写变量"),
          Error("设备 #1 通信离线事件", "事件参数无效")}},
        {"value-change events",
         [](CheckedProject& p) {
             p.tags.push_back(Tag(3, 0, 6));
             p.tags.back().on_change = Step(9);
             // A negative threshold is refused although this case gives tag 1 no action. The
             // events are set for tags 3, 1 and 2, but the findings follow the order of the tags.
             p.tags[0].on_change_delta = -1.0;
             p.tags[1].on_change = Step(10, 0, 2.0);
         },
         {Error("变量 #1 值变化事件", "事件参数或变化阈值无效"),
          Error("变量 #2 值变化事件", "界面语言只能选择中文或 English"),
          Error("变量 #3 值变化事件", "字符串变量暂不支持数值变化事件")}},
        {"restricted macros: 17 steps refuse the macro; a nested macro refuses its step; a toggled device tag is a "
         "write",
         [](CheckedProject& p) {
             HmiMacro whole;
             // One step over the limit of 16. The macro is refused as a whole, so none of its
             // steps gets a finding.
             whole.steps.assign(17, Step(7));
             HmiMacro nested;
             nested.id = 2;
             // Step 1 passes. Step 2 toggles read-only tag 2, step 3 would run another macro, and
             // step 4 names no alarm rule to acknowledge. The refused toggle still counts as a
             // write to device 1, so the lock warning appears, ahead of the macro findings.
             nested.steps = {Step(7), Step(2, 2), Step(11), Step(9)};
             p.restricted_macros = {whole, nested};
         },
         {Warning("设备 #1", kWriteLock), Error("受限动作宏 #1", "名称、权限或步骤数量无效（需 1～16 步）"),
          Error("受限动作宏 #2 第2步", "目标变量只读或不是数值控制变量"),
          Error("受限动作宏 #2 第3步", "动作或参数无效"),
          Error("受限动作宏 #2 第4步", "待确认报警规则不存在或未选择")}},
        {"alarm rules: bits by tag type, comparison sources and alarm events",
         [](CheckedProject& p) {
             HmiAlarmRule bit16;
             bit16.tag_id = 1;
             bit16.bit_index = 16;
             HmiAlarmRule missing;
             missing.id = 2;
             // No tag is set, so the rule refers to variable 0. Without a tag there is no type to
             // judge bit 31 against and no bit finding follows, while the trigger value of 2 is
             // still refused.
             missing.bit_index = 31;
             missing.trigger_value = 2;
             HmiAlarmRule compare;
             compare.id = 3;
             compare.tag_id = 1;
             compare.bit_alarm = false;
             // The limit is to come from a variable, but none is chosen, so the missing variable 0
             // is the comparison source and not the watched tag 1.
             compare.compare_source = 1;
             compare.on_raised = Step(4);
             p.alarms = {bit16, missing, compare};
         },
         {Error("报警 #1", "位报警的类型或位编号无效"), Error("报警 #2", "引用变量不存在：0"),
          Error("报警 #2", "位触发值只能为0或1"), Error("报警 #3", "引用变量不存在：0"),
          Error("报警 #3 发生事件", "报警事件只允许视觉启停或界面语言切换，禁止自动写变量")}},
        {"page events: toggling a read-only tag, navigating",
         [](CheckedProject& p) {
             p.pages[0].on_enter = Step(2, 2);
             p.pages[0].on_leave = Step(4);
         },
         {Error("页面 #1 进入事件", "目标变量只读或不是数值控制变量"),
          Error("页面 #1 离开事件", "页面生命周期不支持点动或页面导航动作")}},
        {"trend: enabled without tags",
         [](CheckedProject& p) { p.trend.enabled = true; },
         {Error("趋势", "已启用记录，但未选择变量")}},
        {"trend tags are numeric references",
         [](CheckedProject& p) {
             p.tags.push_back(Tag(3, 0, 6));
             // The repeated 3 gives one finding for the list as a whole, then each of its two
             // entries is refused separately as a string.
             p.trend.tags = {1, 3, 3};
         },
         {Error("趋势", "间隔、数量或变量编号重复/无效"), Error("趋势", "需要数值变量，不能使用字符串"),
          Error("趋势", "需要数值变量，不能使用字符串")}},
        {"plant link: turned on with nothing filled in",
         [](CheckedProject& p) {
             p.plant_link.enabled = true;
             // Cleared explicitly, so that the empty group is tested whatever the default is.
             p.plant_link.group_id = "";
             p.plant_link.tls = true;
             p.plant_link.certificate_file = "/etc/station.pem";
             // Two findings come from this one field: there is no user name to go with it, and the
             // text cannot be decrypted.
             p.plant_link.password_protected = "not sealed here";
         },
         {Error("厂级发布", "已启用，但未填写代理服务器地址"), Error("厂级发布", "组编号不能为空"),
          Error("厂级发布", "站点编号不能为空"), Error("厂级发布", "已启用TLS，但未选择CA证书"),
          Error("厂级发布", "客户端证书和私钥须同时选择"), Error("厂级发布", "已保存密码，但未填写用户名"),
          Error("厂级发布", "密码不能在当前系统用户下解密，请重新输入")}},
        {"plant link: ids a topic cannot hold, a missing or repeated tag; a string tag is published as it is",
         [](CheckedProject& p) {
             p.tags.push_back(Tag(3, 0, 6));
             p.plant_link.enabled = true;
             // With an address filled in, the missing-address finding stays out of the list.
             p.plant_link.host = "127.0.0.1";
             p.plant_link.group_id = "Plant/A";
             p.plant_link.edge_node_id = "Line#1";
             // String tag 3 passes. The repeated 7 gives one finding for the list, and each of its
             // two entries is then reported as missing.
             p.plant_link.tags = {3, 7, 7};
         },
         {Error("厂级发布", "端口、发布间隔、死区、文本长度或变量编号无效"), Error("厂级发布", "发布的变量不存在：#7"),
          Error("厂级发布", "发布的变量不存在：#7"), Error("厂级发布", "组编号不能包含 / + #"),
          Error("厂级发布", "站点编号不能包含 / + #")}},
        {"plant link: two tags a host would read as one metric, and a tag named as the node's own",
         [](CheckedProject& p) {
             p.devices[0].name = "PLC1";
             // A tag on a device is published under the device's name, so this one becomes
             // PLC1/A/B. Tag 4 has no device and carries that whole path as its own name, so the
             // two collide. Tag 6 becomes PLC1/A, a mere prefix of that path, which is allowed.
             HmiTag under_device = Tag(3, 3, 1, false);
             under_device.name = "A/B";
             HmiTag same_path = Tag(4);
             same_path.name = "PLC1/A/B";
             HmiTag rebirth = Tag(5);
             rebirth.name = "Node Control/Rebirth";
             HmiTag other = Tag(6, 3, 1, false);
             other.name = "A";
             for (const HmiTag& tag : {under_device, same_path, rebirth, other}) p.tags.push_back(tag);
             // The link stays off in this case, and the names are compared all the same.
             p.plant_link.tags = {3, 4, 5, 6};
         },
         {Error("厂级发布", "发布变量的指标名相同：PLC1/A/B（#3 与 #4）"),
          Error("厂级发布", "发布变量的指标名与站点自有指标相同：Node Control/Rebirth")}},
        {"plant link: off, its settings are not judged but its tags are",
         [](CheckedProject& p) { p.plant_link.tags = {9}; },
         {Error("厂级发布", "发布的变量不存在：#9")}},
        {"recipes: no items; a changed binding and a repeated tag",
         [](CheckedProject& p) {
             HmiRecipeItem item;
             item.tag = 1;
             // The signature records the tag as it is now, at D0. It has to be taken before the
             // address is changed below, or the binding would still match.
             item.binding = TagBindingSignature(p.tags[0], p.devices, p.bound_vision_project);
             HmiRecipe recipe;
             recipe.items = {item, item};
             HmiRecipe empty;
             empty.id = 2;
             p.recipes = {recipe, empty};
             // Both copies of the item now have an outdated binding, so each is reported, and the
             // second is reported as a repeat before that.
             p.tags[0].address = "D1";
         },
         {Error("配方 #1", "变量绑定或换算已变化，请重新选择：1"), Error("配方 #1", "重复变量：1"),
          Error("配方 #1", "变量绑定或换算已变化，请重新选择：1"), Error("配方 #2", "配方需要1～256项")}},
        {"recipes: an item's unit a byte past its bound",
         [](CheckedProject& p) {
             HmiRecipeItem item;
             item.tag = 1;
             item.unit.assign(kMaxRecipeUnitBytes + 1, 'u');
             // A current signature keeps the binding finding out, which leaves the unit as the
             // only fault in the item.
             item.binding = TagBindingSignature(p.tags[0], p.devices, p.bound_vision_project);
             HmiRecipe recipe;
             recipe.items = {item};
             p.recipes = {recipe};
         },
         {Error("配方 #1", "数值/范围/换算无效，变量：1")}},
        {"a numeric input on a deleted tag fails reading and writing",
         [](CheckedProject& p) { p.widgets[0] = Widget(1, 2, 9); },
         {Error("读取", "未绑定变量，或引用的变量已删除", 1), Error("写入", "未绑定变量，或引用的变量已删除", 1)}},
        {"without same_rw the write check looks at write_tag_id",
         [](CheckedProject& p) {
             p.widgets[0] = Widget(1, 2, 1);
             // Reading still uses tag 1 and passes; writing turns to tag 2, which is read-only.
             p.widgets[0].same_rw = false;
             p.widgets[0].write_tag_id = 2;
         },
         {Error("写入", "变量只读，不能用于控制或输入", 1)}},
        {"a lamp reads only; a picture never writes; a text widget is not bound",
         [](CheckedProject& p) {
             // The lamp may sit on read-only tag 2. Tag 9 does not exist, yet neither the picture
             // nor the text widget is reported for it, not even with input enabled on the picture.
             p.widgets = {Widget(1, 3, 2), Widget(2, 9, 9), Widget(3, 0, 9)};
             p.widgets[1].input_enabled = true;
         },
         {}},
        {"a String tag belongs on a numeric display or input",
         [](CheckedProject& p) {
             p.tags.push_back(Tag(3, 0, 6));
             // The numeric display accepts string tag 3, while the lamp bound to the same tag is
             // refused.
             p.widgets = {Widget(1, 1, 3), Widget(2, 3, 3)};
         },
         {Error("读取", "字符串须绑定输入输出框", 2)}},
        {"buttons: click action without binding check; navigation to a popup page",
         [](CheckedProject& p) {
             p.pages.push_back(Page(2, "弹窗", false, true));
             p.widgets = {Widget(1, 4, 9), Widget(2, 4, 9)};
             p.widgets[0].click_action = 1;
             p.widgets[0].click_tag_id = 1;
             // With no button action, the button's own tag 9 is not looked up; only the click
             // target, tag 1, has to be valid. The second button navigates, so its tag 9 is
             // ignored too.
             p.widgets[0].button_action = 0;
             p.widgets[1].button_action = 4;
             p.widgets[1].target_page_id = 2;
         },
         {Error("导航", "目标页面不存在或页面类型不匹配", 2)}},
        {"a toggle switch cannot be momentary; click targets",
         [](CheckedProject& p) {
             p.widgets = {Widget(1, 5, 1), Widget(2, 0)};
             // Action 3 resets on release, which a toggle switch cannot report. The click target
             // is judged independently, so read-only tag 2 adds a second finding.
             p.widgets[0].click_action = 3;
             p.widgets[0].click_tag_id = 2;
             p.widgets[1].click_action = 11;
         },
         {Error("点击事件", "开关控件没有可靠的释放事件，不能使用复位型动作；请改用按钮", 1),
          Error("点击事件", "目标变量只读，不能用于控制", 1), Error("点击事件", "受限动作宏不存在或未选择", 2)}},
        {"widget geometry, page, master, clock format and vision flow",
         [](CheckedProject& p) {
             p.widgets = {Widget(1, 15), Widget(2, 13)};
             p.widgets[0].clock_format = std::string(97, 'Y');
             p.widgets[0].width = 0.0f;
             // The negative position and the zero width together give a single geometry finding.
             p.widgets[0].x = -5.0f;
             p.widgets[1].page_id = 8;
             p.widgets[1].vector_master_id = 3;
             p.widgets[1].display_condition_enabled = true;
             // The condition's tag exists, so only the infinite comparison value is at fault.
             p.widgets[1].display_condition_tag_id = 1;
             p.widgets[1].display_condition_value = std::numeric_limits<double>::infinity();
         },
         {Error("系统时间", "显示格式无效；只允许1～96个可打印 ASCII 字符", 1), Error("控件", "位置或尺寸无效", 1),
          Error("视觉图像", "未选择视觉流程编号；请在视觉显示属性中选择流程和算子", 2),
          Error("条件显示", "比较方式或比较值无效", 2), Error("控件", "所属页面不存在", 2),
          Error("控件", "引用的外观母版不存在", 2)}},
        {"a direct D address on an S7 device is refused twice over",
         [](CheckedProject& p) {
             HmiDevice s7;
             s7.id = 2;
             s7.transport = 3;
             p.devices.push_back(s7);
             p.widgets[0].direct_address = true;
             p.widgets[0].read_device = 2;
             // Two rules refuse this address separately: the S7 device wants a tag with a complete
             // address, and D is not among its areas.
             p.widgets[0].read_area = "D";
             p.widgets[0].read_address = 100;
         },
         {Error("读取", "原生协议请先建立完整地址变量，再选择变量绑定", 1), Error("读取", "S7支持DB、I、Q、M区域", 1)}},
        {"a vision result tag whose key the latest snapshot does not offer",
         [](CheckedProject& p) {
             p.tags.push_back(Tag(3, 1, 5, false));
             p.tags.back().address = "flow1.area";
             // The key is offered as a parameter, but a source 1 tag is looked up among the
             // results, so it still counts as absent.
             p.parameters["flow1.area"] = 1.0;
             // Without a received snapshot the same absence would only be a warning.
             p.vision_received = true;
             p.widgets[0].tag_id = 3;
         },
         {Error("读取", "当前未提供该参数键；请检查流程与算子，或连接数据提供者后复核", 1)}},
    };
    return cases;
}

}  // namespace

// The baseline for the table: a finding in the unchanged project would turn up in the other cases
// as well.
TEST(ProjectChecker, CleanProjectHasNoFindings) { EXPECT_EQ(CheckedProject().Compile(), std::vector<Finding>{}); }

TEST(ProjectChecker, EachChangeGivesExactlyItsFindings) {
    for (const CheckerCase& checker_case : Cases()) {
        // A new project for each row, so changes cannot add up. EXPECT lets the remaining rows run
        // after a failure.
        CheckedProject project;
        checker_case.change(project);
        EXPECT_EQ(project.Compile(), checker_case.expected) << checker_case.what;
    }
}

TEST(ProjectChecker, VisionKeyOfferedLaterClearsTheFinding) {
    CheckedProject project;
    project.tags.push_back(Tag(3, 1, 5, false));
    project.tags.back().address = "flow1.area";
    project.widgets[0].tag_id = 3;
    project.vision_received = true;
    // Shows that the finding is there first; otherwise the empty list below would prove nothing.
    ASSERT_EQ(project.Compile().size(), 1u);
    project.results["flow1.area"] = 2.5;
    EXPECT_EQ(project.Compile(), std::vector<Finding>{});
}

// Before any snapshot (the headless check, a link that is off) a vision key cannot be checked:
// each direction says so as a warning, and the project is not blocked.
TEST(ProjectChecker, VisionKeysAreOnlyWarnedAboutWithoutASnapshot) {
    CheckedProject project;
    project.tags.push_back(Tag(3, 2, 5, true));
    project.tags.back().address = "flow1.threshold";
    project.widgets[0].type = 2;
    project.widgets[0].tag_id = 3;
    // Writing uses the same tag as reading, so the one missing key is reported once per direction.
    project.widgets[0].same_rw = true;
    const std::string offline = "未收到视觉程序数据，无法离线核对该视觉键；连接视觉程序后复核";
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(project.Compile(), (std::vector<Finding>{Warning("读取", offline, 1), Warning("写入", offline, 1)}));
    // Kept in a variable so that begin and end come from the same list. A 0 in a finding's fourth
    // element marks one that blocks the project.
    const std::vector<Finding> precheck = project.Precheck();
    EXPECT_TRUE(std::none_of(precheck.begin(), precheck.end(),
                             [](const Finding& finding) { return std::get<3>(finding) == 0; }));

    // From here on an absent key is known to be absent, so the two warnings turn into errors.
    project.vision_received = true;
    project.results["flow1.threshold"] = 1.0;  // a result, not a parameter: still absent
    const std::string absent = "当前未提供该参数键；请检查流程与算子，或连接数据提供者后复核";
    EXPECT_EQ(project.Compile(), (std::vector<Finding>{Error("读取", absent, 1), Error("写入", absent, 1)}));
}
