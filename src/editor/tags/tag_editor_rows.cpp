/*
 * Draws the editor of a single tag and writes each edit straight into it, returning true when a
 * row changed something. `DrawTagEditor` first notes the name and everything a reading depends on,
 * then draws the rows of the chosen data source, the value type and the rows that depend on both.
 * Once the rows are drawn it compares the noted route with the present one to drop an outdated
 * reading, and finally puts back a name that falls in the reserved range. The rows run in order
 * within one frame, so later ones already see what earlier ones changed.
 */
#include "editor/tags/tag_editor_rows.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "comm/device_packs.h"
#include "comm/modbus_address.h"
#include "editor/editor_windows_host.h"
#include "editor/property_rows.h"
#include "editor/tags/tag_panel_state.h"
#include "editor/text_rows.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "model/records/tag_reading_reset.h"
#include "model/records/tag_record.h"
#include "model/records/vision_value.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/theme_colors.h"

namespace {

const ImVec4 kWarning(1.0f, 0.42f, 0.28f, 1.0f);
// The longest text of a String tag the project file takes.
constexpr std::size_t kMaxTagTextBytes = 4096;

// "#" + id + " " + content, as the alarm rule rows read.
std::string RuleLabel(const HmiAlarmRule& rule) {
    std::string label = "#";
    label += std::to_string(rule.id);
    label += ' ';
    label += rule.content;
    return label;
}
// Indexed by the stored word order, so the sequence must match the items of the word order combo
// in `DrawTagEditor`.
constexpr const char* kWordOrders[] = {"ABCD", "CDAB", "BADC", "DCBA"};

// Registers the value takes up. For text this is the stored capacity as it stands, which may be
// out of range, so `DrawModbusRoute` bounds it before use.
int RegisterCount(const HmiTag& tag) {
    if (tag.value_type == kHmiValueString) return tag.string_registers;
    return tag.value_type == kHmiValueInt32 || tag.value_type == kHmiValueUInt32 || tag.value_type == kHmiValueFloat32
               ? 2
               : 1;
}

// The tag reads from the device, in the word order of the device's pack.
void ChooseTagDevice(const HmiDevice& device, HmiTag& tag) {
    // A device for which no pack is found still becomes the tag's device; the word order then
    // stays as it was.
    tag.device_id = device.id;
    if (const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(device))
        tag.word_order = pack->Descriptor().default_word_order;
}

bool DrawTagDeviceCombo(const HmiProjectModel& model, hmi::EditorWindowsHost& host, HmiTag& tag) {
    bool changed = false;
    const HmiDevice* current = host.FindDevice(tag.device_id);
    if (PropertyComboBox("设备", current != nullptr ? current->name.c_str() : "未选择", [&] {
            bool picked = false;
            for (const HmiDevice& device : model.devices) {
                // The device id keeps the entries apart for ImGui when two devices have the same
                // name.
                ImGui::PushID(device.id);
                if (LiteralSelectable(device.name, device.id == tag.device_id)) {
                    ChooseTagDevice(device, tag);
                    picked = true;
                }
                ImGui::PopID();
            }
            return picked;
        }))
        changed = true;
    return changed;
}

// The function code the address names itself (00001 a coil, 40001 a holding register), or 0 when
// the address leaves it to the tag's function field.
int FunctionNamedByAddress(const HmiDevice& device, const std::string& address) {
    const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(device);
    if (pack == nullptr) return 0;
    // The address is converted twice with different fallback functions. If both results agree, the
    // address decided: 40001 gives 3 each time. If they follow the fallbacks, 1 and 3, the result
    // is 0 and the tag's own field counts.
    const hmi::ModbusAddress as_coil = pack->ConvertAddress(address, 1);
    const hmi::ModbusAddress as_register = pack->ConvertAddress(address, 3);
    return as_coil.ok && as_register.ok && as_coil.function == as_register.function ? as_coil.function : 0;
}

bool DrawFunctionRow(const HmiDevice* device, HmiTag& tag) {
    const int named = device != nullptr ? FunctionNamedByAddress(*device, tag.address) : 0;
    if (named == 0) return PropertyInputInt("功能码", tag.function);
    // The field would not be used: it shows what the address makes the connection use.
    int shown = named;
    ImGui::BeginDisabled();
    // Edits a local copy inside the disabled block, so the stored function code survives and is
    // there again once an address leaves the choice open.
    PropertyInputInt("功能码", shown);
    ImGui::EndDisabled();
    PropertyHint("功能码由地址决定：FC%d", named);
    return false;
}

void DrawModbusRoute(const HmiDevice& device, const HmiTag& tag) {
    const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(device);
    if (pack == nullptr) return;
    if (const hmi::DriverAddressArea* area = hmi::FindDriverAreaByPrefix(*pack, tag.address)) {
        ImGui::TextDisabled("区域规则：%s · %s · %u～%u", area->hint.c_str(), area->writable ? "可写" : "只读",
                            static_cast<unsigned>(area->min), static_cast<unsigned>(area->max));
        // Only a warning: the type combo is drawn further down and the user can still choose a
        // matching type there.
        if (std::find(area->value_types.begin(), area->value_types.end(), tag.value_type) == area->value_types.end())
            TextColoredReadable(kWarning, "当前数据类型不适用于此地址区域");
    }
    // A negative function code is raised to 0 before the cast, since -1 as unsigned would become
    // 4294967295.
    const hmi::ModbusAddress route =
        hmi::ResolveModbusAddress(device, tag.address, static_cast<unsigned>(std::max(tag.function, 0)), tag.writable,
                                  static_cast<unsigned>(std::max(RegisterCount(tag), 0)));
    if (route.ok) {
        // In Modbus, FC1 coils and FC3 holding registers also have write functions, while FC2 and
        // FC4 areas can only be read. The route has to be marked writable as well.
        const bool read_write = route.writable && (route.function == 1 || route.function == 3);
        ImGui::TextDisabled("映射：FC%d · 偏移 %u · %s", route.function, static_cast<unsigned>(route.offset),
                            read_write ? "可读写" : "只读");
    } else if (!tag.address.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        TextColoredReadable(kWarning, "地址检查：%s", route.error.c_str());
        ImGui::PopTextWrapPos();
    }
}

// A typed address decides what the tag can hold: a type its area does not take becomes the area's
// first, so a coil typed over a register tag is a BOOL and not an Int16 the connection refuses.
void FitValueTypeToAddress(const HmiDevice& device, HmiTag& tag) {
    const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(device);
    if (pack == nullptr) return;
    std::vector<int> admitted;
    if (const hmi::DriverAddressArea* area = hmi::FindDriverAreaByPrefix(*pack, tag.address)) {
        admitted = area->value_types;
    } else {
        // Modbus numbers such as 00001 or 40001 name their area by their first digit.
        const hmi::ModbusAddress route =
            hmi::ResolveModbusAddress(device, tag.address, static_cast<unsigned>(std::max(tag.function, 0)), false, 1);
        if (!route.ok) return;
        // Only a mismatch between bit and word changes the type. A coil address on an Int16 tag
        // makes it Bool and a register address on a Bool tag makes it Int16, but a Float32 tag on
        // a register address stays Float32.
        const bool bit = route.function == 1 || route.function == 2;
        if (bit != (tag.value_type == kHmiValueBool)) tag.value_type = bit ? kHmiValueBool : kHmiValueInt16;
        return;
    }
    // An area that lists no types gives nothing to choose from, so the tag keeps its type;
    // `front()` below relies on this check.
    if (admitted.empty() || std::find(admitted.begin(), admitted.end(), tag.value_type) != admitted.end()) return;
    tag.value_type = admitted.front();
}

bool DrawDeviceRows(const HmiProjectModel& model, hmi::EditorWindowsHost& host, HmiTag& tag) {
    bool changed = DrawTagDeviceCombo(model, host, tag);
    // Looked up after the combo, so a device picked in this frame already decides which rows
    // follow.
    const HmiDevice* device = host.FindDevice(tag.device_id);
    // -1 matches none of the transport cases, so a tag without a device gets the function code row
    // and the address examples but no route check.
    const int transport = device != nullptr ? device->transport : -1;
    if (transport == 2)
        ImGui::TextWrapped(
            "NodeId示例：ns=2;s=Machine.Speed 或 "
            "ns=2;i=1001。变量类型必须与服务器节点一致；XML的Address/Symbol可填NodeId。");
    if (tag.symbolic) {
        if (PropertyString("符号路径", tag.symbol_path)) changed = true;
        ImGui::TextDisabled("符号标签由对应PLC专用驱动解析，不转换成Modbus地址");
    } else if (PropertyString("PLC地址", tag.address)) {
        // Runs only when the address was edited, so a type picked by hand afterwards stays until
        // the address changes again.
        if (device != nullptr) FitValueTypeToAddress(*device, tag);
        changed = true;
    }
    // These transports end here, before the function code and the Modbus mapping are drawn.
    if (transport >= 3 && transport <= 5) {
        ImGui::TextWrapped(
            "完整地址：S7如DB1.DBW0 / DB1.DBX0.0；MC如D100 / M10；FINS如D100 / CIO0.0。类型须与地址匹配。");
        return changed;
    }
    if (transport == 2) return changed;
    if (DrawFunctionRow(device, tag)) changed = true;
    ImGui::TextDisabled("示例：D100、M20、S0、40001、00001、0x0064");
    if (device != nullptr) DrawModbusRoute(*device, tag);
    return changed;
}

bool DrawVisionRows(hmi::EditorWindowsHost& host, HmiTag& tag) {
    bool changed = false;
    // The argument tells the host whether keys of run results or of operator parameters are
    // wanted.
    const auto& keys = host.VisionKeys(tag.source == kHmiSourceVisionResult);
    const std::string preview = tag.address.empty() ? "请选择" : tag.address;
    if (PropertyComboBox("选择开放参数", preview.c_str(), [&] {
            for (const auto& [key, value] : keys) {
                if (!LiteralSelectable(key, key == tag.address)) continue;
                tag.address = key;
                // Picking a key also renames the tag. `DrawTagEditor` checks the name after all
                // rows, so this name passes the same test as a typed one.
                tag.name = key;
                // When the host does not find the value, the key and name are still taken over,
                // but type, comment and writability stay.
                if (const HmiVisionValue* found = host.FindVisionValue(key)) {
                    tag.value_type = found->value_kind != 0 ? kHmiValueString : kHmiValueFloat32;
                    tag.comment = found->label;
                    tag.writable = found->writable;
                }
                return true;
            }
            return false;
        }))
        changed = true;
    if (PropertyString("参数键", tag.address)) changed = true;
    return changed;
}

void DrawVisionTextEditor(HmiTagPanelState& panel, hmi::EditorWindowsHost& host, HmiTag& tag) {
    if (const HmiVisionValue* found = host.FindVisionValue(tag.address)) ImGui::TextWrapped("%s", found->label.c_str());
    if (ImGui::Button("编辑文本 / 结构参数")) {
        // The popup edits a copy of the text and remembers whose it is; typing alone does not
        // reach the tag.
        panel.vision_text_edit_tag_id = tag.id;
        panel.vision_text_edit_buffer = tag.text_value;
        ImGui::OpenPopup("编辑视觉参数");
    }
    ImGui::SetNextWindowSize(ImVec2(680.0f, 430.0f), ImGuiCond_Appearing);
    // ImGui wants `EndPopup` only after a begin that returned true, hence the return without it.
    if (!ImGui::BeginPopupModal("编辑视觉参数")) return;
    ImGui::TextWrapped(
        "按流程、算子与永久参数键修改。JSON须保留节点及ROI编号；格式错误不改变原值。修改不自动保存工程。");
    const ImVec2 size(-1.0f, 280.0f);
    InputString("##value", panel.vision_text_edit_buffer,
                StringInput{.max_bytes = kMaxTagTextBytes, .multiline_size = &size});
    // The id must still match, or text loaded for one tag would be written to another selected in
    // the meantime.
    if (ImGui::Button("应用") && panel.vision_text_edit_tag_id == tag.id)
        host.WriteTagText(tag.id, panel.vision_text_edit_buffer);
    ImGui::SameLine();
    if (ImGui::Button("关闭")) ImGui::CloseCurrentPopup();
    // Fetched anew from the host, so the status shown is the one it holds after a write requested
    // just above.
    if (const HmiTag* live = host.FindTag(tag.id)) ImGui::TextWrapped("%s", live->status.c_str());
    ImGui::EndPopup();
}

bool DrawStringSettings(HmiTag& tag) {
    bool changed = false;
    if (PropertyInputInt("容量（寄存器）", tag.string_registers)) changed = true;
    // A clamped copy is shown and the stored value is left alone until the user picks: a stored 5
    // appears as the second entry, and picking that entry then stores 1.
    int order = std::clamp(tag.string_byte_order, 0, 1);
    if (PropertyCombo("字符字节序", order, "高字节在前\0低字节在前\0", order == tag.string_byte_order)) {
        tag.string_byte_order = order;
        changed = true;
    }
    int encoding = std::clamp(tag.string_encoding, 0, 1);
    if (PropertyCombo("文本编码", encoding, "ASCII\0UTF-8（中文）\0", encoding == tag.string_encoding)) {
        tag.string_encoding = encoding;
        changed = true;
    }
    if (ImGui::Checkbox("要求空字符结束", &tag.string_null_terminated)) changed = true;
    ImGui::TextWrapped(
        "1～123个连续字寄存器，每个2字节。写入覆盖整个容量，尾部补零；超长拒绝。中文按UTF-"
        "8字节数计。倍率不参与文本换算。");
    if (ImGui::TreeNode("文本通信帮助")) {
        ImGui::TextWrapped(
            "使用4X保持寄存器读写，3X输入寄存器只读；地址为零基。默认16寄存器、ASCII、高字节在前、空字符结束。"
            "关闭结束符要求后允许占满容量，读取去掉尾部补零。不是西门子STRING头、GBK或厂商专有结构，请先对照PLC定义确认"
            "空闲寄存器范围。"
            "通过变量绑定到输入输出框；配方/趋势/数值报警不接受文本。");
        ImGui::TreePop();
    }
    return changed;
}

bool DrawChangeEvent(const HmiProjectModel& model, HmiTag& tag) {
    // Maps combo positions to stored action codes, so its order must follow the item text below:
    // position 3 stores 9. A code not listed, such as 3, shows as the first entry and is kept
    // until the user picks one.
    static constexpr int kActions[] = {0, 7, 8, 9, 10};
    bool changed = false;
    int action = 0;
    for (int i = 0; i < 5; ++i)
        if (tag.on_change.action == kActions[i]) action = i;
    if (PropertyCombo("变化后动作", action, "无动作\0启动全部视觉流程\0停止全部视觉流程\0确认指定报警\0切换界面语言\0",
                      kActions[action] == tag.on_change.action)) {
        tag.on_change.action = kActions[action];
        changed = true;
    }
    if (PropertyInputDouble("最小变化量", tag.on_change_delta, 0.0, 0.0, "%.6g")) {
        if (!(tag.on_change_delta >= 0.0)) tag.on_change_delta = 0.0;  // negative or NaN
        changed = true;
    }
    if (tag.on_change.action == 9) {
        // Stays in place when the stored id belongs to no rule in the list.
        std::string preview = "请选择报警";
        for (const HmiAlarmRule& rule : model.alarms)
            if (rule.id == tag.on_change.alarm_id) preview = RuleLabel(rule);
        if (PropertyComboBox("报警规则", preview.c_str(), [&] {
                bool picked = false;
                for (const HmiAlarmRule& rule : model.alarms) {
                    ImGui::PushID(rule.id);
                    if (LiteralSelectable(RuleLabel(rule), rule.id == tag.on_change.alarm_id)) {
                        tag.on_change.alarm_id = rule.id;
                        picked = true;
                    }
                    ImGui::PopID();
                }
                return picked;
            }))
            changed = true;
    }
    if (tag.on_change.action == 10) {
        // `isfinite` must come first, as `lround` has no defined result for NaN or infinity. A
        // stored 0.4 rounds to 0 and shows the first language; as 0.4 is not equal to 0, picking
        // that entry counts as a change and stores 0.
        int language = std::isfinite(tag.on_change.value) && std::lround(tag.on_change.value) >= 1 ? 1 : 0;
        if (PropertyCombo("目标语言", language, "中文\0English\0", tag.on_change.value == language)) {
            tag.on_change.value = std::clamp(language, 0, 1);
            changed = true;
        }
    }
    // Roles are stored as 1 to 3 while the combo counts from 0, so role 2 is shown at index 1 and
    // the one is added back on a pick.
    int role = std::clamp(tag.on_change.required_role, 1, 3) - 1;
    if (PropertyCombo("最低权限", role, "操作员\0工程师\0管理员\0", role + 1 == tag.on_change.required_role)) {
        tag.on_change.required_role = role + 1;
        changed = true;
    }
    PropertyHint(
        "首次有效数据只建立基准；后续变化达到阈值才触发一次。为防自动循环，不允许在此自动写变量、跳转页面或点动输出。");
    return changed;
}

}  // namespace

// With no device or several the choice is left to the user and the tag is not touched.
void PreselectOnlyDevice(const std::vector<HmiDevice>& devices, HmiTag& tag) {
    if (devices.size() == 1) ChooseTagDevice(devices.front(), tag);
}

bool KeepTagNameOutOfReserve(HmiTag& tag, const std::string& before, std::string& message) {
    // An unchanged name passes even if it is reserved, so the other fields of a tag that already
    // has such a name can still be edited.
    if (tag.name == before || !IsDirectAddressTagName(tag.name)) return false;
    message = ReservedTagNameMessage(tag.name);
    tag.name = before;
    return true;
}

// Everything a device's reading of the tag depends on: when any of it changes, the last reading
// says nothing about the tag any more.
auto ReadingRoute(const HmiTag& tag) {
    // `make_tuple` copies the fields, so a tuple taken before the rows still has the old values
    // after the tag was edited. Scale, offset and names are not in it, so editing those keeps the
    // last reading.
    return std::make_tuple(tag.source, tag.device_id, tag.address, tag.symbol_path, tag.symbolic, tag.function,
                           tag.value_type, tag.word_order, tag.opc_array_index, tag.string_registers,
                           tag.string_byte_order, tag.string_encoding);
}

bool DrawTagEditor(const HmiProjectModel& model, HmiTagPanelState& panel, hmi::EditorWindowsHost& host, HmiTag& tag) {
    const std::string name_before = tag.name;
    const auto route_before = ReadingRoute(tag);
    bool changed = PropertyString("变量名", tag.name);
    int source = std::clamp(tag.source, 0, 3);
    if (PropertyCombo("数据源", source, "内部变量\0视觉运行结果\0算子参数\0PLC设备\0", source == tag.source)) {
        tag.source = source;
        changed = true;
    }
    if (tag.source == kHmiSourceDevice) {
        if (DrawDeviceRows(model, host, tag)) changed = true;
    } else if (tag.source == kHmiSourceInternal) {
        if (PropertyString("内部变量名", tag.address)) changed = true;
    } else if (DrawVisionRows(host, tag)) {
        changed = true;
    }
    int type = std::clamp(tag.value_type, 0, 6);
    if (PropertyCombo("数据类型", type, "Bool\0Int16\0UInt16\0Int32\0UInt32\0Float32\0String（字符串）\0",
                      type == tag.value_type)) {
        tag.value_type = type;
        changed = true;
    }
    // Taken after the type combo, so the rows below fit a type picked in this frame.
    const bool text = tag.value_type == kHmiValueString;
    if (tag.source == kHmiSourceVisionParameter && text) DrawVisionTextEditor(panel, host, tag);
    const HmiDevice* device = tag.source == kHmiSourceDevice ? host.FindDevice(tag.device_id) : nullptr;
    if (device != nullptr && device->transport == 2) {
        if (PropertyInputInt("数组下标（-1为标量）", tag.opc_array_index)) {
            tag.opc_array_index = std::clamp(tag.opc_array_index, -1, 1000000);
            changed = true;
        }
        ImGui::TextWrapped("数组每个元素绑定一个变量；下标从0开始。字符串最多4096字节，不应用倍率或小数位。");
    }
    // The `&&` chain also decides whether the string rows are drawn: `DrawStringSettings` runs
    // only for a text tag on a device with transport 0 or 1.
    if (device != nullptr && text && (device->transport == 0 || device->transport == 1) && DrawStringSettings(tag))
        changed = true;
    if (PropertyString("分组", tag.group)) changed = true;
    if (PropertyString("注释", tag.comment)) changed = true;
    if (ImGui::Checkbox("允许写入", &tag.writable)) changed = true;

    // Greys out everything down to the second `EndDisabled`: word order, scale, offset and change
    // event do not apply to text. The inner block covers the word order rows alone, and each begin
    // needs its own end whichever rows are drawn.
    ImGui::BeginDisabled(text);
    // Only 32-bit values are made of two words whose order matters.
    ImGui::BeginDisabled(text || RegisterCount(tag) != 2);
    int order = std::clamp(tag.word_order, 0, 3);
    if (PropertyCombo("32位字节序", order, "ABCD\0CDAB\0BADC\0DCBA\0", order == tag.word_order)) {
        tag.word_order = order;
        changed = true;
    }
    if (device != nullptr) {
        if (const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(*device)) {
            // Clamped because it indexes the four names in `kWordOrders`.
            const int fallback = std::clamp(pack->Descriptor().default_word_order, 0, 3);
            ImGui::TextDisabled("设备包默认：%s", kWordOrders[fallback]);
            ImGui::SameLine();
            // The button reports a change only if the order really differs from the default.
            if (ImGui::SmallButton("恢复默认字序") && tag.word_order != fallback) {
                tag.word_order = fallback;
                changed = true;
            }
        }
    }
    ImGui::EndDisabled();
    if (PropertyInputDouble("倍率", tag.scale)) changed = true;
    if (PropertyInputDouble("偏移", tag.offset)) changed = true;
    if (ImGui::CollapsingHeader("数值变化事件") && DrawChangeEvent(model, tag)) changed = true;
    ImGui::EndDisabled();
    // Must follow the last row that can alter the route and precede the value lines below, which
    // would otherwise show a reading taken under the old settings. Editing an address and
    // restoring it within one frame counts as no change.
    if (ReadingRoute(tag) != route_before) ForgetTagReading(tag);

    if (text)
        ImGui::TextWrapped("当前文本: %s", tag.text_value.c_str());
    else
        ImGui::Text("当前值: %.4f", tag.value);
    if (!tag.valid) TextColoredReadable(ImVec4(1.0f, 0.3f, 0.2f, 1.0f), "通讯错误: %s", tag.status.c_str());
    // Comes after the rows because both the name field and the vision key list can set the name;
    // the reason for a reverted name goes to the panel's status text.
    KeepTagNameOutOfReserve(tag, name_before, panel.import_status);
    return changed;
}
