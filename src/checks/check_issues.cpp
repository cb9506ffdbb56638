/*
 * Appends findings to the caller's lists in call order, without filtering or merging repeats.
 */
#include "checks/check_issues.h"

void AddCheckIssue(std::vector<HmiCheckIssue>& issues, int widget_id, const std::string& scope,
                   const std::string& message, int severity) {
    issues.push_back(HmiCheckIssue{widget_id, scope, message, severity});
}

// Severity and widget id are both int, so swapped arguments would compile.
void AddPrecheckIssue(std::vector<HmiPrecheckIssue>& issues, int severity, int widget_id, const std::string& scope,
                      const std::string& message) {
    issues.push_back(HmiPrecheckIssue{severity, widget_id, scope, message});
}
