#pragma once

#include <string>
#include <vector>

#include "checks/check_issues.h"
#include "checks/finding_places.h"

// The lines the headless project check prints: every finding that stops production (errors, and
// what only warns at the desk but production cannot show), for standard error, and every warning,
// for standard output. Warnings that lock production writes come first: a button that will not
// write on the line is the one an engineer must hear of before production does.
struct HeadlessCheckLines {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;  // each "警告：" and the finding's place
};

HeadlessCheckLines HeadlessCheckReport(const std::vector<HmiPrecheckIssue>& issues, const FindingPlaces& places);

// True for the finding that a device's PLC writes stay locked in production.
bool LocksProductionWrites(const HmiPrecheckIssue& issue);
