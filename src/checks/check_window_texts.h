#pragma once

#include <string>
#include <vector>

#include "checks/check_issues.h"
#include "model/records/page_record.h"

// The clipboard text of the connection check: a title line, then one line per finding
// ("错误 / " or "警告 / ", the widget when there is one, the scope and the message).
std::string ConnectionCheckClipboard(const std::vector<HmiCheckIssue>& issues);
// The clipboard text of the compile window; widget ids are not copied.
std::string BuildPrecheckClipboard(const std::vector<HmiPrecheckIssue>& issues);
// The pre-run findings as rows of the check report: the severity goes into the scope.
std::vector<HmiCheckIssue> PrecheckReportIssues(const std::vector<HmiPrecheckIssue>& issues);

// Where a finding without a widget is corrected, chosen from its scope text.
enum class CheckLocateTarget { AlarmConfig, Recipes, Trends, PageProperties, DataMenus };
CheckLocateTarget ChooseLocateTarget(const std::string& scope);
// The page a "页面 #" + id scope names exactly; 0 when the scope has more text or no such page.
int LocatedPageId(const std::string& scope, const std::vector<HmiPage>& pages);
