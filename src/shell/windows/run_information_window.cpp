/*
 * Shows what the runtime is running: display name, communication state, serial device and the PLC
 * writes that stay locked. The lock list is worked out from the project model each time the window
 * is drawn, so nothing is cached here. User actions leave by two routes: the port dialog is opened
 * through a flag in the context, while switching projects is returned as a request for the caller
 * to carry out.
 */
#include "shell/windows/run_information_window.h"

#include <system_error>

#include <imgui.h>

#include "checks/project_checker.h"
#include "model/project/project_model.h"
#include "model/storage/path_utf8.h"
#include "vision/vision_key_tables.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace {

// Searched for inside the checker's messages, so it must match their wording exactly; otherwise
// PlcWriteGateEntries finds nothing and the window reports no open records.
constexpr const char* kMissingAcceptance = "未完整填写型号、固件和现场验收记录";

void DrawSerialDevice(const RunInformationContext& context) {
    if (context.serial.project_ports.empty()) {
        ImGui::TextDisabled("本工程未启用 Modbus RTU 串口设备。");
        return;
    }
    const HmiDevice* device = FindRuntimeSerialDevice(context.model, context.serial.device_id);
    // Ports are listed but no device matches the id: the section stays empty.
    if (device == nullptr) return;
    ImGui::Text("RTU 设备：%s", ShownForDrawing(device->name).c_str());
    ImGui::Text("本机串口：%s", device->serial_port.c_str());
    ImGui::TextDisabled("站号、波特率、校验与停止位来自工程；仅端口号可在本机覆盖。");
}

void DrawWriteGate(const RunInformationContext& context) {
    ImGui::Separator();
    ImGui::TextUnformatted("PLC 写入门禁");
    // The project is compiled here only for its list of issues, once per frame in which the
    // window's contents are drawn.
    const std::vector<std::string> entries =
        PlcWriteGateEntries(CompileProjectModel(context.model, VisionKeyTablesOf(context.vision)));
    if (entries.empty()) {
        TextColoredReadable(ImVec4(0.25f, 0.9f, 0.45f, 1.0f), "%s", "本工程没有待补充的 PLC 写入验收记录。");
        return;
    }
    TextColoredReadable(ImVec4(1.0f, 0.65f, 0.2f, 1.0f), "%s", "PLC 只读通信可运行；以下设备的写入将保持锁定：");
    for (const std::string& entry : entries) ImGui::BulletText("%s", entry.c_str());
    ImGui::TextDisabled("请在编辑器的设备管理中填写型号、固件和现场验收记录后重新生成运行目录。");
}

}  // namespace

// Takes the first that applies: the given name, the path's file name with its extension, then a
// fixed placeholder. With no name, "line/a.json" gives "a.json", while "line/" has no file name
// and gives the placeholder.
std::string RuntimeDisplayName(const std::string& project_name, const std::filesystem::path& project_path) {
    if (!project_name.empty()) return project_name;
    if (!project_path.empty() && project_path.has_filename()) {
        try {
            return FileNameToUtf8(project_path.filename());
        } catch (const std::system_error&) {
            // A name that is not UTF-8 cannot be shown; the program still has a name to show.
        }
    }
    return "未命名";
}

std::vector<std::string> PlcWriteGateEntries(const std::vector<HmiCheckIssue>& issues) {
    std::vector<std::string> entries;
    for (const HmiCheckIssue& issue : issues) {
        // Both tests must hold: another severity with the same text is left out, as is severity 1
        // with another message. Order and duplicates are kept as the issues come.
        if (issue.severity == 1 && issue.message.find(kMissingAcceptance) != std::string::npos) {
            entries.push_back(issue.scope + "：" + issue.message);
        }
    }
    return entries;
}

// Returns a request other than none only in the frame in which the switch button is clicked, so
// the caller must act on it at once.
RunInformationRequest DrawRunInformationWindow(const RunInformationContext& context) {
    if (!context.open) return RunInformationRequest::none;
    RunInformationRequest request = RunInformationRequest::none;
    ImGui::SetNextWindowSize(ImVec2(560.0f, 300.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("当前运行工程", &context.open)) {
        ImGui::End();
        return request;
    }
    ImGui::Text("产品程序：%s", RuntimeDisplayName(context.project_name, context.project_path).c_str());
    ImGui::Text("通信状态：%s", context.running ? "运行中" : "已停止");
    ImGui::Text("启动方式：%s", context.auto_start_option ? "自动启动" : "仅打开画面");
    ImGui::Separator();
    WrappedText(
        "当前画面来自已经离线预检的本地运行快照。运行期间外部替换原工程文件不会改变正在运行的变量、地址或权限。");
    DrawSerialDevice(context);
    DrawWriteGate(context);
    ImGui::Separator();
    if (ImGui::Button("调整 PLC 串口", ImVec2(135.0f, 30.0f))) {
        // This window closes itself as it raises the dialog's flag, so the two are not left open
        // together.
        context.open = false;
        context.port_dialog_open = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("切换组态文件", ImVec2(135.0f, 30.0f))) {
        context.open = false;
        request = RunInformationRequest::switch_project;
    }
    ImGui::SameLine();
    if (ImGui::Button("关闭", ImVec2(90.0f, 30.0f))) context.open = false;
    ImGui::End();
    return request;
}
