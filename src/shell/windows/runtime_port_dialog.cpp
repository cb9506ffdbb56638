/*
 * Draws the modal dialog that picks this computer's serial port and applies the choice to the
 * current run. Each frame, DrawRuntimePortDialog refreshes the port list if the dialog has just
 * appeared, then draws either the plain confirmation or the device selection. The choice lives in
 * the context's references until a button acts on it. SaveRuntimePortChoice then applies the
 * override in memory, stores it, and reads it back. Confirming or saving clears the open flag and
 * may arm the automatic start.
 */
#include "shell/windows/runtime_port_dialog.h"

#include <algorithm>

#include <imgui.h>

#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/settings/runtime_serial_settings.h"
#include "platform/ini_store.h"
#include "platform/serial_ports.h"
#include "window/literal_label.h"

namespace {

constexpr const char* kPortDialogTitle = "现场运行设置 · PLC 串口";
constexpr const char* kNotStoredNotice =
    "串口设置已用于本次运行，但无法写入本机运行设置 hmi_runtime.ini；下次启动需重新设置。请检查目录写入权限。";

// Leaves the pending flag untouched without --auto-start, or when the run is already going, so
// confirming the dialog then requests no second start.
void ArmAutoStart(const RuntimePortDialogContext& context) {
    if (context.auto_start_option && !context.running) context.auto_start_pending = true;
}

void DrawTargetCombo(const RuntimePortDialogContext& context, int shown_id) {
    if (!LiteralBeginCombo("目标设备", TargetDeviceLabel(context.model, shown_id))) return;
    for (const ProjectSerialPort& entry : context.serial.project_ports) {
        if (LiteralSelectable({TargetDeviceLabel(context.model, entry.device_id), entry.device_id},
                              entry.device_id == shown_id)) {
            // A pick changes only the target in memory. The id to show was worked out before this
            // combo, so the label, the project port line and the save button follow from the next
            // frame.
            context.serial.device_id = entry.device_id;
        }
    }
    ImGui::EndCombo();
}

void DrawPortCombo(const RuntimePortDialogContext& context, const std::vector<std::string>& rows,
                   const std::string& shown) {
    // With the project's port chosen the combo is greyed out but still drawn, and the override
    // text is kept for when the box is unticked.
    ImGui::BeginDisabled(context.use_project_port);
    if (LiteralBeginCombo("本机串口", shown)) {
        for (const std::string& row : rows) {
            if (LiteralSelectable(row, row == shown)) context.serial.port = row;
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

void DrawDeviceSelection(RuntimePortDialogState& state, const RuntimePortDialogContext& context) {
    const int shown_id = ShownTargetDeviceId(context.serial);
    DrawTargetCombo(context, shown_id);
    ImGui::Checkbox("使用工程中的端口", &context.use_project_port);
    // Rows are rebuilt each frame from the cached port list and the current override text, so a
    // remembered port that is unplugged can still be shown and saved.
    const std::vector<std::string> rows = PortDialogRows(state.ports, context.serial.port);
    const std::string shown_port = ShownPortRow(rows, context.serial.port);
    DrawPortCombo(context, rows, shown_port);
    if (const HmiDevice* device = FindRuntimeSerialDevice(context.model, shown_id)) {
        ImGui::TextDisabled("工程端口：%s  · 站号 %d", device->serial_port.c_str(), device->station);
    }
    ImGui::Separator();
    // Saving takes the shown values, not the raw override text. A user who never opens the combos
    // therefore saves the first device and first row as displayed.
    if (ImGui::Button("保存并进入运行", ImVec2(150.0f, 32.0f))) SaveRuntimePortChoice(context, shown_id, shown_port);
    ImGui::SameLine();
    // Closes without storing anything and without arming the automatic start, so the dialog's
    // edits stay in memory only.
    if (ImGui::Button("仅打开画面", ImVec2(120.0f, 32.0f))) context.open = false;
}

}  // namespace

std::vector<std::string> PortDialogRows(const std::vector<std::string>& ports, const std::string& override_text) {
    std::vector<std::string> rows = ports;
    if (!override_text.empty() && std::find(rows.begin(), rows.end(), override_text) == rows.end()) {
        rows.push_back(override_text);
    }
    // Added before the sort so the list is never empty. Only the empty list gets this row, so it
    // never stands beside a real port.
    if (rows.empty()) rows.push_back(kNoSerialPortRow);
    // Plain text order, not numeric: COM3 and COM10 become COM10, COM3, and with no override text
    // COM10 is the row shown as selected.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string ShownPortRow(const std::vector<std::string>& rows, const std::string& override_text) {
    if (std::find(rows.begin(), rows.end(), override_text) != rows.end()) return override_text;
    return rows.empty() ? std::string() : rows.front();
}

// With devices 3 and 5 in the list, a target of 5 gives 5, while a stale target of 9 falls back to
// 3.
int ShownTargetDeviceId(const RuntimeSerialOverride& serial) {
    for (const ProjectSerialPort& entry : serial.project_ports) {
        if (entry.device_id == serial.device_id) return entry.device_id;
    }
    return serial.project_ports.empty() ? 0 : serial.project_ports.front().device_id;
}

std::string TargetDeviceLabel(const HmiProjectModel& model, int device_id) {
    const std::string id = std::to_string(device_id);
    // Id 0 is what ShownTargetDeviceId returns for an empty list, so it skips the lookup and gives
    // "PLC 0".
    if (device_id != 0) {
        if (const HmiDevice* device = FindRuntimeSerialDevice(model, device_id)) {
            return device->name + " (" + id + ")";
        }
    }
    return "PLC " + id;
}

void ConfirmWithoutRtuDevice(const RuntimePortDialogContext& context) {
    // A failed write leaves a notice but does not stop the steps below: the dialog still closes
    // and the automatic start may still be armed.
    if (!hmi::platform::WriteIniString(context.runtime_settings_file, "Runtime", "PortConfigured", "1")) {
        context.notice = kNotStoredNotice;
    }
    context.open = false;
    ArmAutoStart(context);
}

bool SaveRuntimePortChoice(const RuntimePortDialogContext& context, int target_device_id, const std::string& port) {
    // Memory comes first: if the action refuses the device or port, the function returns before
    // the settings file is touched, and the dialog stays open.
    const bool applied = context.use_project_port
                             ? RestoreProjectSerialPort(context.model, context.serial, target_device_id)
                             : ApplyRuntimeSerialOverride(context.model, context.serial, target_device_id, port);
    // An empty port would mean "no override" to the action, which is not what a picked row says.
    if (!applied || (!context.use_project_port && port.empty())) {
        context.notice = kInvalidPortNotice;
        return false;
    }
    HmiRuntimeSerialSettings settings;
    settings.device_id = target_device_id;
    // An empty stored port stands for the project's own port, and the log line below then says
    // "project" instead of a port name.
    settings.port = context.use_project_port ? std::string() : port;
    WriteRuntimeSerialSettings(context.runtime_settings_file, settings);
    // The profile writers report nothing, so the stored values are read back.
    const HmiRuntimeSerialSettings stored = ReadRuntimeSerialSettings(context.runtime_settings_file);
    // All three values must match what was meant to be stored. A mismatch sets the notice only;
    // the run goes on with the override and the function still returns true.
    if (!ReadPortConfigured(context.runtime_settings_file) || stored.device_id != settings.device_id ||
        stored.port != settings.port) {
        context.notice = kNotStoredNotice;
    }
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Runtime",
                                "runtime serial setting=" + (settings.port.empty() ? std::string("project") : port));
    context.serial.device_id = target_device_id;
    context.open = false;
    ArmAutoStart(context);
    return true;
}

void DrawRuntimePortDialog(RuntimePortDialogState& state, const RuntimePortDialogContext& context) {
    if (!context.open) {
        // Forgetting the list while closed makes the next opening read the ports again, so an
        // adapter plugged in meanwhile appears after reopening.
        state.listed = false;
        return;
    }
    if (!state.listed) {
        state.ports = state.list_ports ? state.list_ports() : hmi::platform::ListSerialPorts();
        state.listed = true;
    }
    // The open flag belongs to the shell, while ImGui keeps its own popup state. This brings the
    // popup in line with the flag without reopening it in every frame.
    if (!ImGui::IsPopupOpen(kPortDialogTitle)) ImGui::OpenPopup(kPortDialogTitle);
    if (!ImGui::BeginPopupModal(kPortDialogTitle, &context.open,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
        return;
    }
    ImGui::TextUnformatted("只设置当前电脑的串口，不会修改或覆盖 HMI 工程。");
    ImGui::TextDisabled("工程中的站号、波特率、校验、停止位等参数保持不变。");
    ImGui::Separator();
    if (context.serial.project_ports.empty()) {
        ImGui::TextColored(ImVec4(1.0f, 0.65f, 0.25f, 1.0f), "当前工程没有已启用的 Modbus RTU 设备。");
        if (ImGui::Button("确认", ImVec2(110.0f, 30.0f))) ConfirmWithoutRtuDevice(context);
    } else {
        DrawDeviceSelection(state, context);
    }
    // The buttons only clear the shell's flag, so the popup has to be closed here too, while it is
    // still the current one, before EndPopup.
    if (!context.open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
