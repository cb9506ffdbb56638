/*
 * Draws the device report window and starts its two CSV exports. While the window is open and not
 * collapsed, the device texts are worked out afresh for each frame; the option summaries are built
 * only while their header is expanded. Both exports ask the host for a target, hand
 * RunReportExport a function that builds the text, and share one status string, so the window has
 * a single message line for both. The project is taken as const throughout.
 */
#include <string>
#include <vector>

#include <imgui.h>

#include "checks/check_windows.h"
#include "checks/device_report.h"
#include "checks/report_export.h"
#include "window/text_decoding.h"
#include "window/wrapped_text.h"

namespace hmi {

namespace {

// The fixed columns are wider than the panel together, so the table scrolls sideways too.
constexpr ImGuiTableFlags kDeviceTableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg |
                                              ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY |
                                              ImGuiTableFlags_ScrollX;

void DrawDeviceTable(const std::vector<HmiDevice>& devices) {
    // When BeginTable returns false, EndTable must not be called, hence the early return.
    if (!ImGui::BeginTable("device_support_report", 9, kDeviceTableFlags, ImVec2(0.0f, 260.0f))) return;
    // Keeps the header row in view during vertical scrolling; it has to be set before the first
    // row is submitted.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("设备", ImGuiTableColumnFlags_WidthFixed, 130.0f);
    ImGui::TableSetupColumn("设备包", ImGuiTableColumnFlags_WidthFixed, 160.0f);
    ImGui::TableSetupColumn("型号", ImGuiTableColumnFlags_WidthFixed, 120.0f);
    ImGui::TableSetupColumn("固件", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("协议", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("声明验证状态", ImGuiTableColumnFlags_WidthFixed, 160.0f);
    ImGui::TableSetupColumn("本工程写入验收", ImGuiTableColumnFlags_WidthFixed, 160.0f);
    ImGui::TableSetupColumn("验证范围", ImGuiTableColumnFlags_WidthFixed, 260.0f);
    ImGui::TableSetupColumn("现场待核对", ImGuiTableColumnFlags_WidthFixed, 125.0f);
    ImGui::TableHeadersRow();
    for (const HmiDevice& device : devices) {
        const DeviceReportTexts texts = DescribeDeviceForReport(device);
        ImGui::TableNextRow();
        // The order here must follow the columns set up above: seven texts from this loop, then
        // the scope and the fixed reminder, make nine.
        for (const std::string* text : {&texts.device, &texts.pack_name, &device.model, &device.firmware,
                                        &texts.transport, &texts.declared_verification, &texts.write_acceptance}) {
            ImGui::TableNextColumn();
            WrappedText(*text);
        }
        ImGui::TableNextColumn();
        WrappedText(texts.panel_scope);
        ImGui::TableNextColumn();
        WrappedText("型号、固件、IP/串口、地址、字节序、读写与失联安全");
    }
    ImGui::EndTable();
}

}  // namespace

// The checklist carries no export time, so its builder ignores the argument. The function captures
// the device list by reference, so the project must stay alive until the export has used it.
void ExportAcceptanceChecklistCsv(const HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host) {
    const std::vector<HmiDevice>& project_devices = project.devices;
    RunReportExport(
        host.ChooseReportFile(),
        {ReportKind::PlcAcceptanceChecklist, "现场验收清单已导出；未连接设备、未修改工程、未放行 PLC 写入。",
         [&project_devices](const std::string&) { return BuildAcceptanceChecklist(project_devices); }},
        state.device_report_status);
}

void DrawDeviceReport(const HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host) {
    if (!state.device_report_open) return;
    // The size is applied each time the window appears, so a user's resizing lasts until it is
    // closed.
    ImGui::SetNextWindowSize(ImVec2(900.0f, 500.0f), ImGuiCond_Appearing);
    // Begin must be paired with End even when it returns false, unlike BeginTable above.
    if (!ImGui::Begin("设备包与验证报告", &state.device_report_open)) {
        ImGui::End();
        return;
    }
    WrappedText(
        "此报告来自工程配置和设备包声明。软件/"
        "回环验证不等于现场型号、固件或安全功能认证；报告不会连接、读取或写入设备，"
        "也不会导出密码。");
    if (ImGui::Button("导出 CSV…")) {
        const std::vector<HmiDevice>& project_devices = project.devices;
        RunReportExport(
            host.ChooseReportFile(),
            {ReportKind::DeviceVerificationReport, "设备验证报告已导出；没有上传、连接设备或修改工程。",
             [&project_devices](const std::string& time) { return BuildVerificationReport(project_devices, time); }},
            state.device_report_status);
    }
    ImGui::SameLine();
    if (ImGui::Button("导出现场验收清单…")) ExportAcceptanceChecklistCsv(project, state, host);
    ImGui::SameLine();
    ImGui::TextDisabled("不含主机、地址、账号或密码");
    if (!state.device_report_status.empty()) WrappedText(state.device_report_status);
    DrawDeviceTable(project.devices);
    if (ImGui::CollapsingHeader("设备包参数摘要")) {
        for (const HmiDevice& device : project.devices) {
            // The name is passed as a %s argument, so a percent sign in it is not taken as
            // formatting.
            ImGui::Text("#%d %s", device.id, ShownForDrawing(device.name).c_str());
            WrappedText(hmi::DriverOptionSummary(device, hmi::ResolveDeviceDriver(device)));
        }
    }
    ImGui::End();
}

}  // namespace hmi
