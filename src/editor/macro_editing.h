#pragma once

#include <span>

#include "model/project_io/project_file_limits.h"
#include "model/records/macro_record.h"

// One action a macro step may run, with its label.
struct MacroActionChoice {
    int code;
    const char* label;
};

// The actions offered for a step, in the editor's order.
std::span<const MacroActionChoice> MacroActionChoices();

// The offered entry showing the step's action; -1 for any other code.
int MacroActionIndex(int action);

// A new macro under the id: "动作宏<id>", engineer role, enabled, one step.
HmiMacro NewMacro(int id);
// A new step: start all vision flows, operator role.
HmiMacroStep NewMacroStep();

// Picks the action for the step (the current one too): the tag, alarm and value start over.
void ChooseMacroStepAction(HmiMacroStep& step, int action);

// The language a step's value selects: rounded, 0 Chinese or 1 English.
int MacroStepLanguage(double value);
