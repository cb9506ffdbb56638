#pragma once

#include <string>
#include <vector>

// One finding of the pre-run check; severity 0 is an error that blocks a production run.
struct HmiPrecheckIssue {
    int severity = 0;
    int widget_id = 0;
    std::string scope;
    std::string message;
};

// One finding of the project checker.
struct HmiCheckIssue {
    int widget_id = 0;
    std::string scope;
    std::string message;
    int severity = 0;
};

void AddCheckIssue(std::vector<HmiCheckIssue>& issues, int widget_id, const std::string& scope,
                   const std::string& message, int severity);
// The severity comes first here, as in the record.
void AddPrecheckIssue(std::vector<HmiPrecheckIssue>& issues, int severity, int widget_id, const std::string& scope,
                      const std::string& message);
