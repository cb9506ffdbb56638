/*
 * Converts findings to clipboard text and report rows, and reads a finding's scope text back to
 * choose where it is corrected. The scope wording is therefore a contract with the checker
 * sections: changing a prefix there changes the target chosen here.
 */
#include "checks/check_window_texts.h"

#include <algorithm>
#include <string_view>

namespace {

const char* SeverityPrefix(bool warning) { return warning ? "警告 / " : "错误 / "; }

// A scope of at least `min_bytes` that begins with `prefix`.
bool BeginsWith(const std::string& scope, std::string_view prefix, std::size_t min_bytes) {
    // Sizes are in UTF-8 bytes: "报警" takes 6, and "页面 #" takes 8 with its space and number sign.
    return scope.size() >= min_bytes && std::string_view(scope).substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string ConnectionCheckClipboard(const std::vector<HmiCheckIssue>& issues) {
    std::string text = "VURER 工程离线检查（非实机认证）\n";
    if (issues.empty()) return text + "未发现已覆盖范围内的配置问题\n";
    for (const HmiCheckIssue& issue : issues) {
        // Here only severity 1 reads as a warning; the pre-run texts below treat every non-zero
        // severity as one.
        text += SeverityPrefix(issue.severity == 1);
        if (issue.widget_id != 0) text += "控件 #" + std::to_string(issue.widget_id) + " / ";
        text += issue.scope + "：" + issue.message + "\n";
    }
    return text;
}

std::string BuildPrecheckClipboard(const std::vector<HmiPrecheckIssue>& issues) {
    std::string text = "VURER 工程编译报告（离线检查）\n";
    if (issues.empty()) return text + "没有错误或警告\n";
    for (const HmiPrecheckIssue& issue : issues)
        text += SeverityPrefix(issue.severity != 0) + issue.scope + "：" + issue.message + "\n";
    return text;
}

std::vector<HmiCheckIssue> PrecheckReportIssues(const std::vector<HmiPrecheckIssue>& issues) {
    std::vector<HmiCheckIssue> rows;
    rows.reserve(issues.size());
    // The severity is already spelled out in the scope, so the row's own field is just set to 0.
    for (const HmiPrecheckIssue& issue : issues)
        rows.push_back({issue.widget_id, SeverityPrefix(issue.severity != 0) + issue.scope, issue.message, 0});
    return rows;
}

CheckLocateTarget ChooseLocateTarget(const std::string& scope) {
    if (BeginsWith(scope, "报警", 6)) return CheckLocateTarget::AlarmConfig;
    if (BeginsWith(scope, "配方", 6)) return CheckLocateTarget::Recipes;
    if (scope == "趋势") return CheckLocateTarget::Trends;
    if (BeginsWith(scope, "页面 #", 8)) return CheckLocateTarget::PageProperties;
    return CheckLocateTarget::DataMenus;
}

int LocatedPageId(const std::string& scope, const std::vector<HmiPage>& pages) {
    // Comparing the full text keeps page 1 from matching "页面 #12".
    const auto found = std::find_if(pages.begin(), pages.end(),
                                    [&](const HmiPage& page) { return scope == "页面 #" + std::to_string(page.id); });
    return found == pages.end() ? 0 : found->id;
}
