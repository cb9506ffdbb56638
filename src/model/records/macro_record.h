#pragma once

#include <string>
#include <vector>

#include "model/records/macro_step.h"

// A restricted action macro: steps run in order, each with its own required role.
struct HmiMacro {
    int id = 1;
    std::string name = "动作宏1";
    int required_role = 2;
    bool enabled = true;
    std::vector<HmiMacroStep> steps;

    bool operator==(const HmiMacro&) const = default;
};
