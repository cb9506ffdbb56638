/*
 * Shows the findings of the project check as a table, with a button in each row that leads to the
 * place to correct. The findings are a snapshot in CheckWindowsState: a request flag triggers
 * CompileProject, and the table, clipboard text, CSV export and count all read that stored result.
 * Editing the project therefore leaves the table as it is until the next check.
 */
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

// Returns a pointer into the widget's own name, valid only while the project's widgets stay
// unchanged; the caller prints it at once. A widget deleted since the check gives an empty text.
const char* WidgetName(const HmiProjectModel& project, int widget_id) {
    for (const HmiWidget& widget : project.widgets) {
        if (widget.id == widget_id) return widget.name.c_str();
    }
    return "";
}

// Offers the most direct jump for a finding. A widget that still exists wins; a finding without
// one, or whose widget is gone since the check, falls back to the target chosen from its scope
// text.
void DrawLocate(HmiProjectModel& project, CheckWindowsHost& host, const HmiCheckIssue& issue) {
    if (issue.widget_id != 0 && FindingWidgetExists(project, issue.widget_id)) {
        if (ImGui::SmallButton("属性")) LocateFindingWidget(host, issue.widget_id);
        return;
    }
    switch (ChooseLocateTarget(issue.scope)) {
    case CheckLocateTarget::AlarmConfig:
        if (ImGui::SmallButton("配置")) host.OpenAlarmRules();
        return;
    case CheckLocateTarget::Recipes:
        if (ImGui::SmallButton("配置")) host.OpenRecipes();
        return;
    case CheckLocateTarget::Trends:
        if (ImGui::SmallButton("配置")) host.OpenTrends();
        return;
    case CheckLocateTarget::PageProperties:
        // The finding carries no page id, so the page is worked out from the scope text and the
        // current pages.
        if (ImGui::SmallButton("属性")) LocateFindingPage(project, host, LocatedPageId(issue.scope, project.pages));
        return;
    case CheckLocateTarget::DataMenus: WrappedText("设备/数据菜单"); return;
    }
}

void DrawConnectionIssueTable(HmiProjectModel& project, const CheckWindowsState& state, CheckWindowsHost& host) {
    if (!ImGui::BeginTable("issues", 4, kIssueTableFlags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("控件", ImGuiTableColumnFlags_WidthFixed, 150.0f);
    ImGui::TableSetupColumn("方向", ImGuiTableColumnFlags_WidthFixed, 55.0f);
    ImGui::TableSetupColumn("问题", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("定位", ImGuiTableColumnFlags_WidthFixed, 65.0f);
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(state.connection_check_issues.size()));
    while (clipper.Step()) {
        // WidgetName searches the widgets linearly, so looking up names only for the rows in view
        // keeps the cost of a long list down.
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const HmiCheckIssue& issue = state.connection_check_issues[static_cast<std::size_t>(row)];
            // The buttons in the last column repeat the same labels from row to row. The row
            // number in the ID stack keeps them apart, so a click reaches the right finding.
            ImGui::PushID(row);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (issue.widget_id != 0)
                ImGui::Text("#%d %s", issue.widget_id, WidgetName(project, issue.widget_id));
            else
                ImGui::TextUnformatted("工程配置");
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(issue.scope.c_str());
            ImGui::TableNextColumn();
            WrappedText(issue.message);
            ImGui::TableNextColumn();
            DrawLocate(project, host, issue);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

}  // namespace

void DrawConnectionCheck(HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host) {
    if (!state.connection_check_open) return;
    ImGui::SetNextWindowSize(ImVec2(780.0f, 480.0f), ImGuiCond_Appearing);
    if (!ImGui::Begin("工程连接检查", &state.connection_check_open)) {
        ImGui::End();
        return;
    }
    WrappedText(
        "检查控件、页面、变量、报警、趋势和配方引用；不连接设备、不试写、不自动修复。通过不代表现场运行已验证。"
        "未启用项目也检查其保存配置。");
    // The button stands left of the || so that it is drawn in every frame, including the one in
    // which the window appears and requests a check by itself.
    if (ImGui::Button("重新检查") || ImGui::IsWindowAppearing()) state.connection_check_requested = true;
    ImGui::SameLine();
    ImGui::TextDisabled("上次检查快照；修改配置后请重新检查");
    // Runs after the button, so a click is answered in the same frame. Clearing the flag keeps the
    // check from running again in each following frame.
    if (state.connection_check_requested) {
        state.connection_check_issues = CompileProject(project, host);
        state.connection_check_requested = false;
    }
    if (ImGui::Button("复制检查报告"))
        ImGui::SetClipboardText(ConnectionCheckClipboard(state.connection_check_issues).c_str());
    ImGui::SameLine();
    if (ImGui::Button("导出 CSV…")) {
        // The export is built from the stored findings, not from a new check, so its rows match
        // what the table shows.
        const std::vector<HmiCheckIssue>& issues = state.connection_check_issues;
        RunReportExport(host.ChooseReportFile(),
                        {ReportKind::CheckReport, "报告已导出；没有上传或修改工程。",
                         [&issues](const std::string& time) { return BuildCheckReport(issues, time); }},
                        state.connection_check_status);
    }
    if (!state.connection_check_status.empty()) WrappedText(state.connection_check_status);
    ImGui::Text("控件 %d · 设备 %d · 发现 %d 项", static_cast<int>(project.widgets.size()),
                static_cast<int>(project.devices.size()), static_cast<int>(state.connection_check_issues.size()));
    // An empty snapshot gets this line in addition to the table, which then shows just its
    // headers.
    if (state.connection_check_issues.empty())
        TextColoredReadable(ImVec4(0.30f, 0.85f, 0.50f, 1.0f), "未发现已覆盖范围内的配置问题");
    DrawConnectionIssueTable(project, state, host);
    ImGui::End();
}

}  // namespace hmi
