/*
 * Draws the device management window and adds new devices. Each frame DrawDevices runs the top
 * row, the device chooser, the selected device's section and the delete confirmation in that
 * order, and gathers their edits in one flag that marks the model changed at the end. The
 * selection is kept in the panel as an id and looked up again after steps that may change it.
 * Deleting takes two steps: a button in the section stores the id in the panel, and the
 * confirmation dialog acts on it.
 */
#include <imgui.h>

#include <optional>
#include <string>

#include "editor/device_panel_state.h"
#include "editor/devices/device_deletion.h"
#include "editor/devices/device_panel_rules.h"
#include "editor/devices/device_section.h"
#include "editor/devices/device_window.h"
#include "editor/editor_windows_host.h"
#include "editor/project_caps.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/project_file_size.h"
#include "platform/serial_ports.h"
#include "window/literal_label.h"
#include "window/text_decoding.h"
#include "window/wrapped_text.h"

namespace {

constexpr const char* kImportTooltip =
    "仅空白工程可用：导入旧工程的厂家、设备、端口、协议及变量。不会启动通信，不会复制PLC写入现场验收。 ";

// Also repairs the selection: an id that no longer exists, for example after a deletion or an
// undo, falls back to the first device, or to 0 when there is none. The pointer must not be held
// across adding or deleting devices.
HmiDevice* SelectedDevice(HmiProjectModel& model, HmiDevicePanelState& panel, hmi::EditorWindowsHost& host) {
    HmiDevice* device = host.FindDevice(panel.selected_device_id);
    if (device == nullptr) {
        panel.selected_device_id = model.devices.empty() ? 0 : model.devices.front().id;
        // The notice belongs to the device that was shown before.
        panel.acceptance_withdrawn = false;
        device = model.devices.empty() ? nullptr : &model.devices.front();
    }
    return device;
}

void DrawTopRow(HmiProjectModel& model, HmiDevicePanelState& panel, hmi::EditorWindowsHost& host, bool& modified) {
    if (ImGui::Button("通信诊断")) host.OpenCommDiagnostics();
    ImGui::SameLine();
    if (ImGui::Button("设备包报告")) host.OpenDeviceReport();
    if (ImGui::Button("增加设备") && hmi::AddDevice(model, panel)) modified = true;
    ImGui::SameLine();
    const bool blank = model.devices.empty() && model.tags.empty();
    ImGui::BeginDisabled(!blank);
    const bool import = ImGui::Button("从旧工程导入通信…");
    ImGui::EndDisabled();
    // This asks about the last item drawn, so it must stay directly after the button. The flag is
    // needed because a disabled item otherwise reports no hover, and the tooltip explains why it
    // is disabled.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", kImportTooltip);
    if (import) {
        const std::filesystem::path file = host.ChooseCommunicationProject();
        // The click is handled after the tooltip, outside the disabled block. An empty path leaves
        // the project as it is.
        if (!file.empty()) {
            if (hmi::ImportCommunicationFromProject(model, host, file, panel.message)) {
                panel.selected_device_id = model.last_device_id;
                modified = true;
            }
        }
    }
    ImGui::SameLine();
    PropertyHint("支持同时添加多个 TCP/RTU 设备");
    if (!panel.message.empty()) WrappedText(panel.message);
}

void DrawDeviceChooser(const HmiProjectModel& model, HmiDevicePanelState& panel, const HmiDevice* selected) {
    ImGui::SetNextItemWidth(-1.0f);
    if (!LiteralBeginCombo("##selected_device", selected != nullptr ? selected->name : "尚未添加设备")) return;
    for (const HmiDevice& device : model.devices) {
        ImGui::PushID(device.id);
        std::string label = "#";
        label += std::to_string(device.id);
        label += ' ';
        label += device.name;
        label += device.online ? " [在线]" : " [离线]";
        if (LiteralSelectable(label, selected != nullptr && device.id == selected->id)) {
            panel.selected_device_id = device.id;
            panel.acceptance_withdrawn = false;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// A deletion is asked for once more, and refused while communication runs: lanes would keep
// polling the device and its tags would lose their binding under a running line.
void DrawDeleteConfirmation(HmiProjectModel& model, HmiDevicePanelState& panel, hmi::EditorWindowsHost& host,
                            int& tag_import_device, bool& modified) {
    // The popup is opened here and not at the delete button, because ImGui derives popup ids from
    // the id stack and the button sits inside the device's own id scope. The stored request
    // carries the click over to this level.
    if (panel.delete_request_id != 0 && !ImGui::IsPopupOpen("确认删除设备")) ImGui::OpenPopup("确认删除设备");
    if (!ImGui::BeginPopupModal("确认删除设备", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const HmiDevice* device = host.FindDevice(panel.delete_request_id);
    // The device can vanish while the dialog is open, so the request is dropped and the dialog
    // closed. EndPopup is still due after a successful begin.
    if (device == nullptr) {
        panel.delete_request_id = 0;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::Text("删除设备“%s”？", ShownForDrawing(device->name).c_str());
    ImGui::TextDisabled("使用此设备的变量将解除绑定，控件的直接地址设备将清空；可撤销。");
    if (ImGui::Button("删除")) {
        // The deletion checks communication again, as it may have started since the button was
        // pressed. The dialog closes on a refusal too, and the top row shows the reason in the
        // next frame.
        if (DeleteDeviceAsUndoStep(model, host, tag_import_device, panel.delete_request_id, panel.message))
            modified = true;
        // Without this the request would open the dialog again in the next frame.
        panel.delete_request_id = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("取消")) {
        panel.delete_request_id = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

bool hmi::AddDevice(HmiProjectModel& model, HmiDevicePanelState& panel) {
    const int id = NextFreeId(model.next_device_id, model.devices);
    // Both limits are tested before the model is touched, so a refusal leaves only a message
    // behind.
    if (model.devices.size() >= kMaxProjectDevices || id > HmiProjectModel::kMaxId) {
        panel.message = "设备数量（上限 " + std::to_string(kMaxProjectDevices) + "）或编号已达上限，未增加设备。";
        return false;
    }
    HmiDevice device;
    device.id = id;
    device.name = "设备" + std::to_string(device.id);
    // The serial port this machine has, not a name from another system; none when it has none.
    device.serial_port = panel.serial_ports.empty() ? std::string() : panel.serial_ports.front();
    // The complete record is measured before it is added, so a project that could be saved does
    // not become too large to save.
    if (const std::string refusal = ProjectFileGrowthRefusal(model, RecordFileBytesAtMost(device)); !refusal.empty()) {
        panel.message = "增加后" + refusal + "，将无法保存，未增加设备。";
        return false;
    }
    // The counter moves only once the checks have passed, so a refused device uses up no id.
    model.next_device_id = id + 1;
    model.devices.push_back(device);
    panel.selected_device_id = device.id;
    panel.acceptance_withdrawn = false;
    return true;
}

void hmi::DrawDevices(HmiProjectModel& model, HmiDevicePanelState& panel, int& tag_import_device,
                      EditorWindowsHost& host, bool& open, bool& modified) {
    if (!open) return;
    // Ports are listed once for the panel and not in each frame; the refresh button in the serial
    // settings updates the list later.
    if (!panel.serial_ports_listed) {
        panel.serial_ports = hmi::platform::ListSerialPorts();
        panel.serial_ports_listed = true;
    }
    ImGui::SetNextWindowSize(ImVec2(720.0f, 520.0f), ImGuiCond_Appearing);
    // Begin returns false for a collapsed window, yet ImGui requires the matching End in either
    // case.
    const bool visible = ImGui::Begin("通信设备管理", &open);
    bool changed = false;
    if (visible) {
        DrawTopRow(model, panel, host, changed);
        HmiDevice* device = SelectedDevice(model, panel, host);
        DrawDeviceChooser(model, panel, device);
        // Looked up a second time because the chooser may have just changed the selected id; the
        // section then shows the new choice in the same frame.
        device = SelectedDevice(model, panel, host);
        if (device != nullptr) {
            if (DrawDeviceSection(model, panel, host, *device)) changed = true;
        }
        // Comes after the section because a deletion would leave the device reference used there
        // dangling.
        DrawDeleteConfirmation(model, panel, host, tag_import_device, changed);
    }
    ImGui::End();
    if (changed) {
        modified = true;
        // Tags are marked along with devices because deleting a device unbinds them and an import
        // brings in new ones. While an edit is pending the mark is skipped.
        if (!model.edit_pending) model.MarkChanged(MaskOf(RecordCollection::Devices) | MaskOf(RecordCollection::Tags));
    }
}
