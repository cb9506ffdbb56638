/*
 * Turns checker findings into one CSV text in memory, which the caller has to write out. Severity
 * is not a column, so it appears only if the caller put it into the scope.
 */
#include "checks/check_report.h"

#include <stdexcept>

#include "history/report_file.h"

std::string BuildCheckReport(const std::vector<HmiCheckIssue>& issues, const std::string& export_time) {
    // The limit counts findings, not rows: 100000 pass and give 100003 rows with the three fixed
    // ones.
    if (issues.size() > 100000) throw std::runtime_error("报告问题数量超限");
    std::string report(hmi::kReportByteOrderMark);
    hmi::AppendCheckReportRow(report, {"序号", "控件编号", "范围", "说明"});
    hmi::AppendCheckReportRow(report, {"", "", "报告类型", "VURER 离线检查快照；非实机认证"});
    hmi::AppendCheckReportRow(report, {"", "", "导出时间", export_time});
    if (issues.empty())
        hmi::AppendCheckReportRow(report, {"0", "", "检查结果", "未发现已覆盖范围内的配置问题；不代表现场运行已验证"});
    std::size_t number = 0;
    for (const HmiCheckIssue& issue : issues) {
        const std::string row_number = std::to_string(++number);
        const std::string widget = issue.widget_id == 0 ? std::string() : std::to_string(issue.widget_id);
        hmi::AppendCheckReportRow(report, {row_number, widget, issue.scope, issue.message});
    }
    return report;
}
