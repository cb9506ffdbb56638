/*
 * Sorts pre-run findings into error and warning lines. StopsProduction picks the list, so a
 * finding with warning severity can still land among the errors.
 */
#include "checks/headless_report.h"

#include <algorithm>

#include "checks/checker_sections.h"
#include "checks/project_checker.h"

bool LocksProductionWrites(const HmiPrecheckIssue& issue) {
    // The finding is recognised by its exact message text, so both sides must use the same
    // constant.
    return issue.severity != 0 && issue.message == kProductionWritesLocked;
}

HeadlessCheckLines HeadlessCheckReport(const std::vector<HmiPrecheckIssue>& issues, const FindingPlaces& places) {
    HeadlessCheckLines lines;
    std::vector<const HmiPrecheckIssue*> warnings;
    for (const HmiPrecheckIssue& issue : issues) {
        if (StopsProduction(issue))
            lines.errors.push_back(places.Line(issue));
        else
            warnings.push_back(&issue);
    }
    // A stable partition keeps the given order within both groups.
    std::stable_partition(warnings.begin(), warnings.end(),
                          [](const HmiPrecheckIssue* issue) { return LocksProductionWrites(*issue); });
    for (const HmiPrecheckIssue* issue : warnings) lines.warnings.push_back("警告：" + places.Line(*issue));
    return lines;
}
