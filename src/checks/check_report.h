#pragma once

#include <string>
#include <vector>

#include "checks/check_issues.h"

// The check report CSV of the project checker's findings: header, report type, export time, then
// one row per finding in result order (or the one row saying nothing was found). Throws
// std::runtime_error "报告问题数量超限" beyond 100000 findings, and the row appender's errors.
std::string BuildCheckReport(const std::vector<HmiCheckIssue>& issues, const std::string& export_time);
