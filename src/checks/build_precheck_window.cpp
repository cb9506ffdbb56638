/*
 * Draws the window for the offline pre-run check and, in the same pass, runs the check when it is
 * requested. The findings live in the window state between frames, so the verdict, the counts, the
 * clipboard text, the CSV report and the table all read one list. A request is handled before any
 * of them is drawn, which keeps them in step within a frame. A finding's locate button leaves
 * through the host, which brings the property panel forward.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "checks/check_report.h"
#include "checks/check_window_locate.h"
#include "checks/check_window_texts.h"
#include "checks/check_windows.h"
#include "checks/issue_table_flags.h"
#include "checks/report_export.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace hmi {

namespace {

const ImVec4 kErrorColor(1.0f, 0.45f, 0.30f, 1.0f);
const ImVec4 kWarningColor(1.0f, 0.72f, 0.25f, 1.0f);
const ImVec4 kPassColor(0.35f, 0.85f, 0.50f, 1.0f);

void DrawPrecheckIssueTable(HmiProjectModel& project, const CheckWindowsState& state, CheckWindowsHost& host) {
    // EndTable may only follow a BeginTable that returned true, so this exit skips it.
    if (!ImGui::BeginTable("project_build_issues", 4, kIssueTableFlags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("级别", ImGuiTableColumnFlags_WidthFixed, 58.0f);
    ImGui::TableSetupColumn("范围", ImGuiTableColumnFlags_WidthFixed, 170.0f);
    ImGui::TableSetupColumn("说明", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("定位", ImGuiTableColumnFlags_WidthFixed, 62.0f);
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(state.build_precheck_issues.size()));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const HmiPrecheckIssue& issue = state.build_precheck_issues[static_cast<std::size_t>(row)];
            // The locate buttons of all rows share one label; the row number keeps their ImGui ids
            // apart.
            ImGui::PushID(row);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (issue.severity == 0)
                TextColoredReadable(kErrorColor, "错误");
            else
                TextColoredReadable(kWarningColor, "警告");
            ImGui::TableNextColumn();
            WrappedText(issue.scope);
            ImGui::TableNextColumn();
            WrappedText(issue.message);
            ImGui::TableNextColumn();
            if (issue.widget_id != 0 && FindingWidgetExists(project, issue.widget_id)) {
                if (ImGui::SmallButton("属性")) LocateFindingWidget(host, issue.widget_id);
            } else {
                // The prefix is two characters of three UTF-8 bytes, hence 6. A scope such as "设备
                // #3" points to the device menu, any other shows "--".
                ImGui::TextDisabled("%s",
                                    issue.scope.size() >= 6 && issue.scope.rfind("设备", 0) == 0 ? "设备菜单" : "--");
            }
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

}  // namespace

void DrawBuildPrecheck(HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host) {
    if (!state.build_precheck_open) return;
    ImGui::SetNextWindowSize(ImVec2(800.0f, 480.0f), ImGuiCond_Appearing);
    // Unlike a table, a window needs its End even when Begin returns false for a collapsed or
    // hidden window.
    if (!ImGui::Begin("工程编译与运行预检", &state.build_precheck_open)) {
        ImGui::End();
        return;
    }
    WrappedText(
        "仅检查工程配置、控件引用和本地资源；不会连接 PLC、相机、视觉服务或执行写入。错误会阻止生产运行，"
        "警告允许运行但须由工程师确认。");
    // The button stands first because || stops at the first true operand: the other way round it
    // would not be drawn in the frame the window appears.
    if (ImGui::Button("重新编译") || ImGui::IsWindowAppearing()) state.build_precheck_requested = true;
    if (state.build_precheck_requested) {
        state.build_precheck_issues = PrecheckProject(project, host);
        state.build_precheck_requested = false;
    }
    const auto errors = std::count_if(state.build_precheck_issues.begin(), state.build_precheck_issues.end(),
                                      [](const HmiPrecheckIssue& issue) { return issue.severity == 0; });
    const auto warnings = std::count_if(state.build_precheck_issues.begin(), state.build_precheck_issues.end(),
                                        [](const HmiPrecheckIssue& issue) { return issue.severity == 1; });
    // Only errors change the verdict: 0 errors with 3 warnings still gives the green line.
    if (errors > 0)
        TextColoredReadable(kErrorColor, "不可运行：请先处理错误");
    else
        TextColoredReadable(kPassColor, "可进入运行：没有阻止项");
    ImGui::SameLine();
    ImGui::TextDisabled("错误 %d · 警告 %d", static_cast<int>(errors), static_cast<int>(warnings));
    if (ImGui::Button("复制报告")) ImGui::SetClipboardText(BuildPrecheckClipboard(state.build_precheck_issues).c_str());
    ImGui::SameLine();
    if (ImGui::Button("导出 CSV…")) {
        // The report builder below captures this list by reference, so it reads the state's own
        // findings and not a copy.
        const std::vector<HmiPrecheckIssue>& issues = state.build_precheck_issues;
        RunReportExport(
            host.ChooseReportFile(),
            {ReportKind::BuildPrecheckReport, "预检报告已导出；没有上传、连接设备或修改工程。",
             [&issues](const std::string& time) { return BuildCheckReport(PrecheckReportIssues(issues), time); }},
            state.build_precheck_status);
    }
    if (!state.build_precheck_status.empty()) WrappedText(state.build_precheck_status);
    DrawPrecheckIssueTable(project, state, host);
    ImGui::End();
}

}  // namespace hmi
