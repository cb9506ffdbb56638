#include <exception>
#include <string>

#include <imgui.h>

#include "app/runtime_hmi.h"
#include "checks/report_file.h"

namespace {

constexpr const char* kLevelItems[] = {"全部", "信息", "警告", "错误"};

ImVec4 LevelColor(int level) {
    if (level == 2) return ImVec4(1.0f, 0.32f, 0.28f, 1.0f);
    if (level == 1) return ImVec4(1.0f, 0.72f, 0.25f, 1.0f);
    return ImVec4(0.68f, 0.83f, 0.96f, 1.0f);
}

void ExportTrace(RuntimeHmi& hmi) {
    HmiActionTracePanelState& panel = hmi.action_trace_panel;
    if (!hmi.choose_report_file) return;
    const std::filesystem::path target =
        hmi.choose_report_file(hmi::ReportFilterName(hmi::ReportKind::ActionTrace),
                               hmi::DefaultReportFileName(hmi::ReportKind::ActionTrace));
    if (target.empty()) return;
    try {
        const std::string report = hmi::ActionTraceReport(hmi.action_trace, hmi::FormatLocalTime());
        std::string error;
        panel.message = hmi::WriteNewReportFile(target, report, error)
                            ? "动作追踪已导出；没有上传、连接设备或修改工程。"
                            : error;
    } catch (const std::exception& error) {
        panel.message = error.what();
    }
}

}  // namespace

void RuntimeHmi::DrawActionTrace() {
    if (!show_action_trace) return;
    HmiActionTracePanelState& panel = action_trace_panel;
    ImGui::SetNextWindowSize(ImVec2(820.0f, 420.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("动作追踪", &show_action_trace)) {
        ImGui::End();
        return;
    }
    ImGui::TextDisabled("本机处理记录；“已接收”不等于PLC物理动作完成。保存后的工程会异步保留最近 20000 条操作审计。");
    ImGui::SetNextItemWidth(120.0f);
    ImGui::Combo("级别", &panel.level_filter, kLevelItems, IM_ARRAYSIZE(kLevelItems));
    ImGui::SameLine();
    if (ImGui::Button("清除显示")) {
        action_trace.clear();
        panel.message.clear();
    }
    ImGui::SameLine();
    if (ImGui::Button("复制显示"))
        ImGui::SetClipboardText(hmi::ActionTraceClipboard(action_trace, panel.level_filter).c_str());
    ImGui::SameLine();
    if (ImGui::Button("导出 CSV…")) ExportTrace(*this);
    if (!panel.message.empty()) ImGui::TextWrapped("%s", panel.message.c_str());
    ImGui::BeginChild("action_trace_entries");
    for (auto it = action_trace.rbegin(); it != action_trace.rend(); ++it) {
        if (!hmi::TraceLevelMatches(it->level, panel.level_filter)) continue;
        ImGui::TextColored(LevelColor(it->level), "%s", it->time.c_str());
        ImGui::SameLine();
        ImGui::TextDisabled("%s", it->source.c_str());
        ImGui::SameLine();
        ImGui::TextWrapped("%s", it->text.c_str());
    }
    ImGui::EndChild();
    ImGui::End();
}
