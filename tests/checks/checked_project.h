#pragma once

#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "checks/project_checker.h"
#include "model/project/project_model.h"

// A finding as (widget id, scope, message, severity), so results compare and print as lists.
using Finding = std::tuple<int, std::string, std::string, int>;

inline std::vector<Finding> Findings(const std::vector<HmiCheckIssue>& issues) {
    std::vector<Finding> findings;
    for (const HmiCheckIssue& issue : issues)
        findings.emplace_back(issue.widget_id, issue.scope, issue.message, issue.severity);
    return findings;
}

inline std::vector<Finding> Findings(const std::vector<HmiPrecheckIssue>& issues) {
    std::vector<Finding> findings;
    for (const HmiPrecheckIssue& issue : issues)
        findings.emplace_back(issue.widget_id, issue.scope, issue.message, issue.severity);
    return findings;
}

inline Finding Error(const std::string& scope, const std::string& message, int widget_id = 0) {
    return {widget_id, scope, message, 0};
}

inline Finding Warning(const std::string& scope, const std::string& message, int widget_id = 0) {
    return {widget_id, scope, message, 1};
}

// A project without findings: a plain page, a Modbus TCP device, an internal writable tag (1), a
// read-only holding-register tag of the device (2) and a numeric display of tag 2.
struct CheckedProject : HmiProjectModel {
    CheckedProject() {
        pages = {HmiPage{}};
        current_page_id = 1;
        devices = {HmiDevice{}};
        HmiTag internal;
        internal.id = 1;
        internal.writable = true;
        HmiTag device_tag;
        device_tag.id = 2;
        device_tag.source = 3;
        device_tag.device_id = 1;
        device_tag.address = "4X0";
        tags = {internal, device_tag};
        HmiWidget display;
        display.id = 1;
        display.tag_id = 2;
        widgets = {display};
    }

    bool HasEngineerRole() const override { return true; }

    std::vector<Finding> Compile() const {
        return Findings(CompileProjectModel(*this, {results, parameters, vision_received}));
    }
    std::vector<Finding> Precheck() const {
        return Findings(PrecheckProjectModel(*this, {results, parameters, vision_received}));
    }

    std::map<std::string, double> results;
    std::map<std::string, double> parameters;
    bool vision_received = false;  // the vision program sent a snapshot
};
