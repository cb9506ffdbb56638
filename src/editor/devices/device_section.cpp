/*
 * Draws the settings of one device and edits the record in place, returning whether something
 * changed. DrawDeviceSection copies the record, lets DrawDeviceBody draw the rows, and then
 * compares the two to see whether the field write acceptance still holds. The pack and transport
 * chosen near the top decide which rows follow, so the driver is resolved again after each choice.
 * What must outlast a frame, such as the pack search, the port list, the delete request and the
 * withdrawal notice, lives in the panel state.
 */
#include "editor/devices/device_section.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "comm/device_settings_rules.h"
#include "editor/device_panel_state.h"
#include "editor/devices/device_panel_rules.h"
#include "editor/devices/field_write_acceptance.h"
#include "editor/editor_windows_host.h"
#include "editor/property_rows.h"
#include "editor/text_rows.h"
#include "model/records/enumerations.h"
#include "platform/serial_ports.h"
#include "window/literal_label.h"
#include "window/string_input.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace {

// The longest vendor option value the project file takes.
constexpr std::size_t kMaxVendorOptionValue = 1024;

const ImVec4 kOnline(0.2f, 1.0f, 0.4f, 1.0f);
const ImVec4 kOffline(1.0f, 0.35f, 0.25f, 1.0f);
const ImVec4 kNotice(1.0f, 0.65f, 0.2f, 1.0f);

std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    // The separator goes in front of an item once there is text before it, so A and B give "A、B"
    // with none at the ends.
    for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

// An integer row whose edit is clamped; a stored value out of range shows as it is.
bool ClampedInt(const char* label, int& value, int minimum, int maximum) {
    if (!PropertyInputInt(label, value)) return false;
    // Typing 300 into a row of 0 to 255 stores 255.
    value = std::clamp(value, minimum, maximum);
    return true;
}

// Offers vendor, pack and protocol in that order, each list narrowed by the choices before it. The
// driver is resolved anew after each combo, since a pick may have replaced the pack or the
// transport and the following rows must describe the new one.
bool DrawPackChoice(HmiDevice& device, HmiDevicePanelState& panel) {
    bool changed = false;
    const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(device);
    const std::vector<std::string> vendors = PackVendors();
    // With no resolved driver the first vendor of the catalogue stands in, so the pack list below
    // still has something to offer.
    const std::string current_vendor =
        pack != nullptr ? pack->Descriptor().vendor : (vendors.empty() ? std::string() : vendors.front());
    if (PropertyComboBox("厂家", current_vendor.empty() ? "请选择厂家" : current_vendor.c_str(), [&] {
            for (const std::string& vendor : vendors) {
                if (ImGui::Selectable(vendor.c_str(), vendor == current_vendor)) {
                    ChooseDeviceVendor(device, vendor);
                    return true;
                }
            }
            return false;
        }))
        changed = true;
    pack = hmi::ResolveDeviceDriver(device);
    if (PropertyComboBox("通信设备", pack != nullptr ? pack->Descriptor().name.c_str() : "请选择设备", [&] {
            ImGui::SetNextItemWidth(-1.0f);
            InputString("##device_package_search", panel.pack_search,
                        {.max_bytes = kMaxUnsavedTextBytes, .hint = "搜索厂商、型号或协议"});
            // Tells an empty result apart from an unpicked list, so that the user gets a reason
            // and not a blank popup.
            bool listed = false;
            bool picked = false;
            for (const auto& driver : hmi::BuiltInDrivers()) {
                const hmi::DriverDescriptor& descriptor = driver->Descriptor();
                // Packs that lack the device's transport are left out, so a pick here replaces the
                // profile, key and options but leaves transport and port alone.
                if (descriptor.vendor != current_vendor || !hmi::DriverSupportsTransport(*driver, device.transport) ||
                    !MatchesDevicePackSearch(descriptor, panel.pack_search))
                    continue;
                listed = true;
                const std::string label = descriptor.vendor + " · " + descriptor.name;
                if (ImGui::Selectable(label.c_str(), driver.get() == pack)) {
                    ApplyDevicePack(device, descriptor);
                    picked = true;
                }
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("%s\n%s", hmi::DriverVerificationText(descriptor.verification),
                                      descriptor.verification_scope.c_str());
            }
            if (!listed) ImGui::TextUnformatted("当前厂家没有支持该通信协议的设备包。");
            return picked;
        }))
        changed = true;
    pack = hmi::ResolveDeviceDriver(device);
    // The protocols offered come from the pack, so without one there is no row.
    if (pack != nullptr && PropertyComboBox("通信协议", TransportDisplayName(device.transport), [&] {
            for (int transport : pack->Descriptor().transports) {
                if (ImGui::Selectable(TransportDisplayName(transport), transport == device.transport) &&
                    transport != device.transport) {
                    device.transport = transport;
                    // Going from Modbus TCP to S7 sets port 102. Picking the protocol already in
                    // use does not get here, which keeps a port set by hand.
                    device.tcp_port = DefaultTcpPort(transport);
                    return true;
                }
            }
            return false;
        }))
        changed = true;
    PropertyHint("选择顺序：厂家 → 通信设备 → 通信协议。切换后请重新核对型号、地址与串口参数。");
    if (pack != nullptr) {
        const hmi::DriverDescriptor& descriptor = pack->Descriptor();
        PropertyHint("%s · v%s", descriptor.key.c_str(), descriptor.version.c_str());
        WrappedText(std::string("驱动状态：") + hmi::DriverVerificationText(descriptor.verification));
        WrappedText("验证范围：" + descriptor.verification_scope);
        if (!descriptor.capabilities.empty()) WrappedText("能力：" + Joined(descriptor.capabilities, " · "));
        if (!descriptor.reference_models.empty())
            WrappedText("已验证型号：" + Joined(descriptor.reference_models, "、"));
    }
    return changed;
}

// Draws one pack option as a combo, a number or a text row according to its type. Each is stored
// as text, and only after an edit: showing a default adds no entry to the device.
bool DrawVendorOption(HmiDevice& device, const hmi::DriverOptionSpec& spec) {
    bool changed = false;
    const std::string value = VendorOptionValue(device, spec);
    // The option's key separates the rows; every masked input uses the same "##secret" id and
    // would otherwise clash with the next one.
    ImGui::PushID(spec.key.c_str());
    // A choice option without choices has nothing to list and falls through to the text row.
    if (spec.type == hmi::kDriverOptionChoice && !spec.choices.empty()) {
        const auto found = std::find(spec.choices.begin(), spec.choices.end(), value);
        // A stored text that is not among the choices shows as the first one, and the device keeps
        // its text until a choice is picked.
        const std::string& shown = found == spec.choices.end() ? spec.choices.front() : *found;
        if (PropertyComboBox(spec.label.c_str(), shown.c_str(), [&] {
                for (const std::string& choice : spec.choices) {
                    if (ImGui::Selectable(choice.c_str(), choice == shown)) {
                        SetVendorOption(device, spec.key, choice);
                        return true;
                    }
                }
                return false;
            }))
            changed = true;
    } else if (spec.type == hmi::kDriverOptionInteger) {
        int number = IntegerOptionValue(value, spec);
        if (PropertyInputInt(spec.label.c_str(), number)) {
            // With a range of 0 to 15, typing 99 stores "15". The inner max keeps the clamp bounds
            // in order when a spec's maximum is below its minimum.
            SetVendorOption(device, spec.key,
                            std::to_string(std::clamp(number, spec.min, std::max(spec.min, spec.max))));
            changed = true;
        }
        PropertyHint("范围：%d～%d", spec.min, spec.max);
    } else {
        std::string text = value;
        bool edited = false;
        if (spec.hidden) {
            // A secret is typed masked under its label.
            ImGui::TextUnformatted(spec.label.c_str());
            edited = HintedString("##secret", "", text, kMaxVendorOptionValue, true);
        } else {
            edited = PropertyString(spec.label.c_str(), text, kMaxVendorOptionValue);
        }
        if (edited) {
            SetVendorOption(device, spec.key, text);
            changed = true;
        }
    }
    if (!spec.hint.empty()) PropertyHint("%s", spec.hint.c_str());
    ImGui::PopID();
    return changed;
}

bool DrawModelAndOptions(HmiDevice& device, const hmi::DriverDescriptor& pack) {
    bool changed = PropertyString("PLC 型号", device.model, 128, "例如 XD5E-30T-E");
    if (!pack.reference_models.empty()) {
        if (ImGui::SmallButton("引用设备包型号")) ImGui::OpenPopup("选择设备包参考型号");
        if (ImGui::BeginPopup("选择设备包参考型号")) {
            ImGui::TextDisabled("仅填入工程型号字段；不会自动取得现场验收或写入权限。");
            for (const std::string& model : pack.reference_models) {
                if (ImGui::Selectable(model.c_str(), model == device.model)) {
                    device.model = model;
                    changed = true;
                    ImGui::CloseCurrentPopup();
                }
            }
            ImGui::EndPopup();
        }
    }
    if (!device.model.empty()) {
        // The whole text is compared, so a difference in case or a stray space already counts as
        // not listed. The result is only a hint and does not block the model.
        const bool listed = std::find(pack.reference_models.begin(), pack.reference_models.end(), device.model) !=
                            pack.reference_models.end();
        PropertyHint("设备包型号参考：%s", listed ? "匹配" : "未列入此设备包声明");
    }
    if (PropertyString("固件版本", device.firmware, 128, "例如 V1.18")) changed = true;
    PropertyHint("型号/固件随工程保存；修改后会取消已有的 PLC 写入现场验收。选择设备包本身不代表型号已经验证。");
    // Options that have a device field of their own are skipped, such as the S7 rack, which
    // DrawTransportSettings edits. The draw call stands before the assignment and does not depend
    // on earlier changes, so a change in one option does not hide the rows after it.
    for (const hmi::DriverOptionSpec& spec : pack.options)
        if (!OptionKeptInDeviceField(device.transport, spec.key) && DrawVendorOption(device, spec)) changed = true;
    return changed;
}

// Shown for packs that are not field verified. The record and the check mark are both part of the
// device, so they are saved and undone with it.
bool DrawAcceptanceForm(HmiDevice& device, HmiDevicePanelState& panel) {
    bool changed = false;
    ImGui::Separator();
    ImGui::TextUnformatted("现场写入验收");
    WrappedText(
        "此设备包尚未声明为现场认证。含 PLC "
        "写入绑定的工程在运行前必须完成型号、固件、地址、字节序、失联安全和受控输出验收；"
        "仅勾选不能替代现场测试。");
    if (PropertyString("验收记录", device.field_validation_record, 512, "例如：型号/固件/日期/验收单号"))
        changed = true;
    // Refers to the last item drawn, so it must stay right after the record's row. DrawDeviceBody
    // uses it to hold back the error line while the record is being typed.
    panel.record_typing = ImGui::IsItemActive();
    // The checkbox works on a copy, because ToggleFieldWriteAcceptance has to decide what becomes
    // of the device's flag and may answer with a message.
    bool checked = device.field_write_validated;
    if (ImGui::Checkbox("已完成本工程现场写入验收，允许 PLC 写入", &checked)) {
        ToggleFieldWriteAcceptance(device, checked, panel.message);
        changed = true;
    }
    // Read after the checkbox, so the line already reflects a click made in this frame.
    const AcceptanceStatus status = FieldWriteAcceptanceStatus(device);
    ImGui::PushTextWrapPos(0.0f);
    TextColoredReadable(status.color, "%s", status.text);
    ImGui::PopTextWrapPos();
    return changed;
}

bool DrawSerialSettings(HmiDevice& device, HmiDevicePanelState& panel) {
    bool changed = false;
    // The stored port is shown even when this machine does not have it, so opening a project from
    // another machine does not lose the name.
    if (PropertyComboBox("串口", device.serial_port.c_str(), [&] {
            if (panel.serial_ports.empty()) ImGui::TextUnformatted("未发现本机串口");
            bool picked = false;
            for (const std::string& port : panel.serial_ports) {
                const bool current = port == device.serial_port;
                if (LiteralSelectable(port, current)) {
                    device.serial_port = port;
                    picked = true;
                }
                if (current) ImGui::SetItemDefaultFocus();
            }
            return picked;
        }))
        changed = true;
    // Only the list is replaced; the device keeps its port even if that is no longer present.
    if (ImGui::SmallButton("刷新串口")) panel.serial_ports = hmi::platform::ListSerialPorts();
    if (panel.serial_ports.empty()) PropertyHint("请连接USB/RS485转换器后点“刷新串口”");

    // A value the list lacks shows as a stand-in entry; picking that entry stores it.
    int baud = BaudComboIndex(device.baud);
    // The entries must match kBaudRates in order and number, since the index leads back into that
    // array. The last argument tells whether the shown entry is really the stored value: for 14400
    // the row shows 1200 and passes false.
    if (PropertyCombo("波特率", baud,
                      "1200\0"
                      "2400\0"
                      "4800\0"
                      "9600\0"
                      "19200\0"
                      "38400\0"
                      "57600\0"
                      "115200\0"
                      "230400\0"
                      "460800\0"
                      "921600\0",
                      kBaudRates[baud] == device.baud)) {
        device.baud = kBaudRates[baud];
        changed = true;
    }
    int bits = DataBitsComboIndex(device.data_bits);
    // The entries follow kDataBits in the same way; a stored value outside 5 to 8 shows as 8.
    if (PropertyCombo("数据位", bits,
                      "5\0"
                      "6\0"
                      "7\0"
                      "8\0",
                      kDataBits[bits] == device.data_bits)) {
        device.data_bits = kDataBits[bits];
        changed = true;
    }
    // The stored number is the combo index itself, 0 none, 1 odd, 2 even. A stored 5 shows as
    // even, and the comparison below reports that it is not the real value.
    int parity = std::clamp(device.parity, 0, 2);
    if (PropertyCombo("校验", parity, "无校验\0奇校验\0偶校验\0", parity == device.parity)) {
        device.parity = parity;
        changed = true;
    }
    // The index is one less than the number of stop bits. Everything but 2 shows as one stop bit,
    // so a stored 0 appears as entry 0 and compares as 1 against 0, not equal.
    int stop = device.stop_bits == 2 ? 1 : 0;
    if (PropertyCombo("停止位", stop, "1 位\0 2 位\0", stop + 1 == device.stop_bits)) {
        device.stop_bits = stop + 1;
        changed = true;
    }
    return changed;
}

// The numbers are those of TransportDisplayName: 0 and 1 Modbus TCP and RTU, 2 OPC UA, 3 S7, 4 MC,
// 5 FINS. Settings of the other protocols are hidden but not cleared, so a rack number is still
// there after switching away from S7 and back.
bool DrawTransportSettings(HmiProjectModel& model, HmiDevicePanelState& panel, HmiDevice& device) {
    bool changed = false;
    if (device.transport == 3) {
        if (ClampedInt("机架 Rack", device.s7_rack, 0, 7)) changed = true;
        if (ClampedInt("槽位 Slot", device.s7_slot, 0, 31)) changed = true;
        WrappedText(
            "Snap7 · DB/I/Q/M绝对地址。S7-1200/1500须允许PUT/GET并关闭目标DB优化访问；不支持PLC程序下载或安全功能。");
    }
    // MC and FINS share these two fields under different labels, so numbers entered for one also
    // appear after switching to the other.
    if (device.transport == 4 || device.transport == 5) {
        if (ClampedInt("目标网络号", device.native_network, 0, 255)) changed = true;
        if (ClampedInt(device.transport == 4 ? "目标站号" : "目标节点号（TCP自动协商）", device.native_node, 0, 255))
            changed = true;
    }
    if (device.transport == 5) {
        if (ClampedInt("目标单元号", device.native_unit, 0, 255)) changed = true;
        if (ClampedInt("本地网络号", device.local_network, 0, 255)) changed = true;
        if (ClampedInt("本地单元号", device.local_unit, 0, 255)) changed = true;
        WrappedText(
            "libfins · "
            "CS/CJ地址：D100、CIO0.0、W10、H10、A10（只读）；TCP节点号由设备握手分配。双字顺序在变量中选择。");
    } else if (device.transport == 4) {
        WrappedText(
            "MC 3E二进制 · D/W字，M/X/Y/B/L位；X/Y/B/W编号使用十六进制。PLC以太网端口须配置MC协议；不是Modbus。");
    }
    if (device.transport >= 3)
        WrappedText(
            "仅隔离工业网络使用，协议本身不加密。已做模拟测试，首次连接请先只读核对型号和地址；写入应答不代表物理动作完"
            "成。");
    if (device.transport == 2 && DrawOpcUaSettings(model, panel, device)) changed = true;
    if (device.transport == 1) {
        // RTU is the one transport reached through a serial port; the others take a host and a TCP
        // port in its place.
        if (DrawSerialSettings(device, panel)) changed = true;
    } else {
        if (PropertyString("IP/主机", device.host)) changed = true;
        // The port is stored as typed, with no clamp, so a wrong number stays visible and does not
        // quietly turn into another valid port.
        if (PropertyInputInt("端口", device.tcp_port)) changed = true;
    }
    // Station numbers are shown for Modbus only, where 1 to 247 address single devices and 0 is
    // the broadcast address.
    if ((device.transport == 0 || device.transport == 1) && ClampedInt("从站号", device.station, 1, 247))
        changed = true;
    if (ClampedInt("超时 (ms)", device.timeout_ms, 50, 10000)) changed = true;
    // Typing 5 stores 20, which keeps the poll from running without a pause.
    if (ClampedInt("轮询周期 (ms)", device.poll_ms, 20, 60000)) changed = true;
    return changed;
}

bool DrawDeviceBody(HmiProjectModel& model, HmiDevicePanelState& panel, hmi::EditorWindowsHost& host,
                    HmiDevice& device) {
    // Reset in each frame because the acceptance form sets it only when drawn; after a change to a
    // field verified pack an old true would remain.
    panel.record_typing = false;
    bool changed = false;
    if (ImGui::Checkbox("启用", &device.enabled)) changed = true;
    ImGui::SameLine();
    TextColoredReadable(device.online ? kOnline : kOffline, "● %s", device.status_text.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("删除设备")) {
        // Only a request is stored here. The window removes the device after this section is done,
        // so the record being drawn stays valid. While communication runs the request is refused
        // at once, before a dialog appears.
        if (host.CommunicationRunning())
            panel.message = "通信运行中不能删除设备，请先停止通信。";
        else
            panel.delete_request_id = device.id;
    }
    if (ImGui::CollapsingHeader("通信上线 / 离线事件")) {
        // Both rows write through the flag passed in, so they add to it and do not reset it.
        hmi::DrawDeviceEventAction(changed, "通信上线", device.on_online);
        hmi::DrawDeviceEventAction(changed, "通信离线", device.on_offline);
    }
    if (PropertyString("设备名称", device.name)) changed = true;
    if (DrawPackChoice(device, panel)) changed = true;
    // What the connection needs comes first: an engineer looks for the address before the
    // model's options and the long field-acceptance section.
    if (DrawTransportSettings(model, panel, device)) changed = true;
    // Resolved after the pack and protocol rows, so the options belong to the present choice.
    // Without a driver both the options and the acceptance form are left out.
    if (const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(device)) {
        const hmi::DriverDescriptor& descriptor = pack->Descriptor();
        if (DrawModelAndOptions(device, descriptor)) changed = true;
        if (descriptor.verification != hmi::kDriverFieldVerified && DrawAcceptanceForm(device, panel)) changed = true;
    }
    // The record is judged once the engineer leaves its field: an error line coming and going
    // with each keystroke would move the rows being filled in.
    HmiDevice judged = device;
    // Only the copy loses its record; the device keeps each keystroke.
    if (panel.record_typing) judged.field_validation_record.clear();
    // The check runs in each frame on the edited values and its text is only displayed; the edits
    // stay in the device even when it objects.
    const std::string invalid = hmi::ValidateDeviceSettings(judged);
    if (!invalid.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        TextColoredReadable(ImVec4(1.0f, 0.5f, 0.2f, 1.0f), "配置错误：%s", invalid.c_str());
        ImGui::PopTextWrapPos();
    }
    if (ImGui::TreeNode("通信配置帮助")) {
        WrappedText(
            "配置检查只验证参数，不连接设备。TCP端口不可超出1～65535；串口须选COM设备，站号1～247。MC/"
            "FINS路由字段不可超过255。"
            "错误配置不会通过数值截断去连接另一个目标。保存/"
            "重开保留参数；修改不自动保存工程。设备支持的地址、波特率及电气连接仍须按厂家手册确认。");
        ImGui::TreePop();
    }
    // The makers named here are reached over Modbus only.
    if (device.transport == kHmiTransportModbusTcp || device.transport == kHmiTransportModbusRtu)
        WrappedText(
            "信捷/汇川的地址范围随PLC系列和固件变化；现场应按对应型号手册核对。无法确认时选择“标准Modbus”，直接填写0/1/"
            "3/4区地址。");
    return changed;
}

}  // namespace

bool DrawDeviceSection(HmiProjectModel& model, HmiDevicePanelState& panel, hmi::EditorWindowsHost& host,
                       HmiDevice& device) {
    // Must be taken before the first row is drawn, because the rows write straight into the device
    // and the old values would be gone.
    const HmiDevice before = device;
    bool changed = false;
    // Keeps the widget state of one device, such as open nodes and active fields, apart from that
    // of another shown in the same place.
    ImGui::PushID(device.id);
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    if (LiteralTreeNode("##device", device.name)) {
        changed = DrawDeviceBody(model, panel, host, device);
        ImGui::TreePop();
    }
    // One comparison after all the rows covers an edit in any of them, so a new row needs no check
    // of its own. A withdrawal counts as a change, since the acceptance is part of the saved
    // device.
    if (GuardFieldWriteAcceptance(before, device)) {
        changed = true;
        panel.acceptance_withdrawn = true;
    }
    // The flag outlasts the frame of the edit, so the notice stays readable; the window clears it
    // when a device is chosen or added.
    if (panel.acceptance_withdrawn) {
        ImGui::PushTextWrapPos(0.0f);
        TextColoredReadable(kNotice, "%s", kAcceptanceWithdrawnText);
        ImGui::PopTextWrapPos();
    }
    ImGui::PopID();
    return changed;
}

// Edits what happens when a device goes online or offline. The combos work with positions, the
// binding with its own numbers, so each row translates both ways and writes only after a pick.
void hmi::DrawDeviceEventAction(bool& modified, const char* label, HmiMacroStep& binding) {
    static constexpr int kActions[] = {0, 7, 8, 10};
    // The online and offline blocks use the same row labels, so the block's label keeps their ids
    // apart.
    ImGui::PushID(label);
    ImGui::Separator();
    ImGui::TextUnformatted(label);
    // The reverse of kActions, and both must change together: action 8 gives entry 2, and
    // kActions[2] is 8 again. Another action, such as 5, shows as entry 0 but compares unequal, so
    // it is not taken for a stored "none".
    int action = binding.action == 7 ? 1 : binding.action == 8 ? 2 : binding.action == 10 ? 3 : 0;
    if (PropertyCombo("动作", action, "无\0启动视觉流程\0停止视觉流程\0切换界面语言\0",
                      kActions[action] == binding.action)) {
        binding.action = kActions[action];
        modified = true;
    }
    // Tested after the action combo, so the language row appears in the same frame in which that
    // action is picked.
    if (binding.action == 10) {
        int language = binding.value >= 1.0 ? 1 : 0;  // truncated, NaN as 0
        // A stored 0.5 shows as the first language, but the comparison reports that it is not
        // exactly that value.
        if (PropertyCombo("语言", language, "中文\0English\0", binding.value == language)) {
            binding.value = language;
            modified = true;
        }
    }
    // Roles are stored as 1 to 3 and shown as entries 0 to 2. A stored 7 shows as the highest role
    // and a stored 0 as the lowest, both reported as not matching until one is picked.
    int role = std::clamp(binding.required_role, 1, 3) - 1;
    if (PropertyCombo("最低角色", role, "操作员\0工程师\0管理员\0", role + 1 == binding.required_role)) {
        binding.required_role = role + 1;
        modified = true;
    }
    PropertyHint("仅在上线/离线转场执行；禁止自动写PLC、点动或跳页。");
    ImGui::PopID();
}
