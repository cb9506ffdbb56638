/*
 * Draws the catalogue of built-in device packs: a filtered list on the left, the selected pack's
 * details on the right and, for Modbus packs, an offline address trial below the details. The
 * selection is a position in the list from BuiltInDrivers and is brought into range before either
 * side uses it. The trial works on the pack's rules and text input only, and its result stays in
 * the catalogue state so that later frames can show it.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "checks/check_windows.h"
#include "checks/device_pack_trial.h"
#include "checks/device_report.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace hmi {

namespace {

// The position in this array is the value type number. ValueTypeName and the type chooser both
// index it, and the trial receives the chosen position, so the order must not change: 2 is UInt16.
constexpr const char* kValueTypeNames[] = {"BOOL", "Int16", "UInt16", "Int32", "UInt32", "Float32", "String"};

// Joins name(item) for each item. The separator is added only once text has been collected, so two
// items "A" and "B" with ", " give "A, B", and an empty list gives an empty text.
template <typename Item, typename Name>
std::string Join(const std::vector<Item>& items, const char* separator, Name name) {
    std::string text;
    for (const Item& item : items) {
        if (!text.empty()) text += separator;
        text += name(item);
    }
    return text;
}

// Lets Join take a list of plain strings, where no conversion is needed.
std::string Same(const std::string& text) { return text; }

std::string ValueTypeName(int type) {
    return type >= 0 && type < IM_ARRAYSIZE(kValueTypeNames) ? kValueTypeNames[type] : "?";
}

// Draws the packs that match the search and stores a clicked one as the selection. Filtering skips
// entries but keeps their original index, so a selected pack that the search hides remains
// selected.
void DrawPackList(HmiDevicePackCatalogState& state, const std::vector<std::shared_ptr<IDeviceDriver>>& packs) {
    bool any = false;
    for (std::size_t index = 0; index < packs.size(); ++index) {
        const DriverDescriptor& pack = packs[index]->Descriptor();
        // Vendor, name and key are searched as one text joined by blanks, so a filter may run from
        // the end of one into the start of the next.
        if (!TextMatchesFilter(pack.vendor + " " + pack.name + " " + pack.key, state.search)) continue;
        any = true;
        // Two packs with the same vendor and name would otherwise share an ImGui ID.
        ImGui::PushID(static_cast<int>(index));
        const std::string label = pack.vendor + " · " + pack.name;
        const float top = ImGui::GetCursorPosY();
        if (ImGui::Selectable(label.c_str(), state.selected_pack == static_cast<int>(index), 0, ImVec2(0.0f, 42.0f)))
            state.selected_pack = static_cast<int>(index);
        // The version line sits inside the entry's lower half, so it reads as part of its pack.
        const float below = ImGui::GetCursorPosY();
        ImGui::SetCursorPosY(top + ImGui::GetTextLineHeightWithSpacing());
        ImGui::TextDisabled("%s  ·  %s", pack.version.c_str(), DriverVerificationText(pack.verification));
        // Puts the cursor back below the 42-pixel entry; otherwise the next entry would start from
        // the version line and overlap this one.
        ImGui::SetCursorPosY(below);
        ImGui::PopID();
    }
    if (!any) ImGui::TextDisabled("没有匹配的设备包");
}

// Lists the pack's own parameters. Choices get their allowed values and integers their range; an
// option of another type shows only its label, default and hint.
void DrawOptions(const DriverDescriptor& pack) {
    ImGui::Separator();
    ImGui::TextUnformatted("设备包参数");
    if (pack.options.empty()) {
        ImGui::TextDisabled("无厂商专用参数");
        return;
    }
    for (const DriverOptionSpec& option : pack.options) {
        // A hidden option's default is replaced by a fixed word, so the value itself never reaches
        // the screen.
        ImGui::BulletText("%s（默认：%s）", option.label.c_str(),
                          option.hidden ? "已隐藏" : option.default_value.c_str());
        ImGui::Indent();
        WrappedText(option.hint);
        if (option.type == kDriverOptionChoice)
            ImGui::TextDisabled("可选：%s", Join(option.choices, " / ", Same).c_str());
        else if (option.type == kDriverOptionInteger)
            ImGui::TextDisabled("范围：%d ～ %d", option.min, option.max);
        ImGui::Unindent();
    }
}

void DrawAreas(const DriverDescriptor& pack) {
    ImGui::Separator();
    ImGui::TextUnformatted("地址区域");
    if (!ImGui::BeginTable("package_areas", 5, ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg)) return;
    for (const char* name : {"区域", "输入格式", "范围", "读/写", "数据类型"}) ImGui::TableSetupColumn(name);
    ImGui::TableHeadersRow();
    for (const DriverAddressArea& area : pack.areas) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(ShownForDrawing(area.name).c_str());
        ImGui::TableNextColumn();
        WrappedText(area.hint);
        ImGui::TableNextColumn();
        ImGui::Text("%u～%u", static_cast<unsigned>(area.min), static_cast<unsigned>(area.max));
        ImGui::TableNextColumn();
        // Writable is tested first, so "只读" means readable but not writable, and "--" means
        // neither.
        ImGui::TextUnformatted(area.writable ? "读/写" : (area.readable ? "只读" : "--"));
        ImGui::TableNextColumn();
        WrappedText(Join(area.value_types, ", ", ValueTypeName));
    }
    ImGui::EndTable();
}

}  // namespace

// Runs the trial with the inputs held in the catalogue state and overwrites the previous result.
void RunOfflineAddressTrial(CheckWindowsState& state, const DriverDescriptor& pack) {
    HmiDevicePackCatalogState& catalog = state.device_pack_catalog;
    catalog.trial_result =
        OfflineAddressTrial(pack, catalog.trial_address, catalog.trial_value_type, catalog.simulated_write);
}

void DrawDevicePackageCatalog(CheckWindowsState& windows) {
    HmiDevicePackCatalogState& state = windows.device_pack_catalog;
    if (!state.open) return;
    ImGui::SetNextWindowSize(ImVec2(980.0f, 620.0f), ImGuiCond_Appearing);
    if (!ImGui::Begin("PLC 设备包目录", &state.open)) {
        ImGui::End();
        return;
    }
    WrappedText(
        "设备包定义厂商地址规则、通信方式、参数约束和软件验证范围。目录仅显示本机已随软件交付的包；不会扫描网络、连接 "
        "PLC "
        "或更改已有设备。现场型号/固件、端口、地址和写入安全仍须人工验收。");
    ImGui::SetNextItemWidth(280.0f);
    InputString("搜索", state.search, {.max_bytes = kMaxUnsavedTextBytes, .hint = "厂商、名称、协议或包标识"});
    const auto& packs = BuiltInDrivers();
    // Repairs the selection before it is used: the initial -1 or a position past the end becomes
    // 0. It is -1 afterwards only when there are no packs, which the test in the details pane
    // relies on.
    if (state.selected_pack < 0 || state.selected_pack >= static_cast<int>(packs.size()))
        state.selected_pack = packs.empty() ? -1 : 0;

    // The list has a fixed width, and the details child takes what remains on the same line. Each
    // BeginChild needs its EndChild whatever it returns.
    ImGui::BeginChild("device_package_list", ImVec2(390.0f, 0.0f), true);
    DrawPackList(state, packs);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("device_package_details", ImVec2(0.0f, 0.0f), true);
    // This early return has to close both the details child and the window to keep the ImGui stack
    // balanced.
    if (state.selected_pack < 0) {
        ImGui::TextDisabled("当前没有已注册设备包。");
        ImGui::EndChild();
        ImGui::End();
        return;
    }
    const DriverDescriptor& pack = packs[static_cast<std::size_t>(state.selected_pack)]->Descriptor();
    ImGui::Text("%s · %s", ShownForDrawing(pack.vendor).c_str(), ShownForDrawing(pack.name).c_str());
    ImGui::SameLine();
    ImGui::TextDisabled("v%s", pack.version.c_str());
    ImGui::TextDisabled("包标识：%s", pack.key.c_str());
    const ImVec4 status_color = pack.verification == kDriverFieldVerified      ? ImVec4(0.35f, 0.86f, 0.52f, 1.0f)
                                : pack.verification == kDriverSoftwareVerified ? ImVec4(1.0f, 0.72f, 0.25f, 1.0f)
                                                                               : ImVec4(1.0f, 0.45f, 0.3f, 1.0f);
    TextColoredReadable(status_color, "%s", DriverVerificationText(pack.verification));
    WrappedText(pack.verification_scope);
    if (!pack.reference_models.empty())
        ImGui::TextDisabled("参考型号：%s", Join(pack.reference_models, "、", Same).c_str());
    ImGui::Separator();
    ImGui::TextUnformatted("通信方式与能力");
    ImGui::TextUnformatted(Join(pack.transports, " · ", DeviceTransportName).c_str());
    if (!pack.capabilities.empty()) ImGui::TextDisabled("能力：%s", Join(pack.capabilities, " · ", Same).c_str());
    DrawOptions(pack);
    DrawAreas(pack);

    ImGui::Separator();
    ImGui::TextUnformatted("离线地址试算");
    // These are the transport numbers that the trial names kTransportModbusTcp and
    // kTransportModbusRtu; one of them in the pack is enough to offer the trial.
    const bool modbus = std::any_of(pack.transports.begin(), pack.transports.end(),
                                    [](int transport) { return transport == 0 || transport == 1; });
    if (!modbus) {
        WrappedText(
            "此设备包使用原生协议。地址由已建立变量的原生会话解析；本页仅显示上方地址区域契约，不能伪造 Modbus "
            "功能码或偏移。\n");
    } else {
        ImGui::SetNextItemWidth(180.0f);
        // The results are gathered with |= so that each control is drawn in every frame; a
        // short-circuiting || would skip the later ones after a change. Any edit reruns the trial,
        // not just the button.
        bool changed = InputString("软元件/地址", state.trial_address,
                                   {.max_bytes = kMaxUnsavedTextBytes, .hint = "例如 HD0、X0、Y0、4X100"});
        ImGui::SameLine();
        ImGui::SetNextItemWidth(120.0f);
        changed |= ImGui::Combo("数据类型", &state.trial_value_type, kValueTypeNames, IM_ARRAYSIZE(kValueTypeNames));
        ImGui::SameLine();
        changed |= ImGui::Checkbox("模拟写入", &state.simulated_write);
        ImGui::SameLine();
        changed |= ImGui::SmallButton("试算");
        if (changed) RunOfflineAddressTrial(windows, pack);
        // The colour depends on the result starting with "允许：", the prefix OfflineAddressTrial
        // gives an accepted address. Changing that wording there would turn accepted results
        // orange.
        if (state.trial_result.empty())
            ImGui::TextDisabled("仅做本地规则验证；零基偏移不等于现场地址或设备实际响应。");
        else
            TextColoredReadable(state.trial_result.rfind("允许：", 0) == 0 ? ImVec4(0.36f, 0.86f, 0.52f, 1.0f)
                                                                           : ImVec4(1.0f, 0.56f, 0.28f, 1.0f),
                                "%s", state.trial_result.c_str());
    }
    ImGui::Separator();
    // TextDisabled does not wrap by itself; a wrap position of 0 wraps it at the edge of the
    // child.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled(
        "使用步骤：在“设备管理”选择通信方式和本设备包，再填写型号、端口/"
        "网络参数；随后在变量管理中选择该设备的允许地址区域。"
        "保存工程前会做参数与地址契约预检。");
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    ImGui::End();
}

}  // namespace hmi
