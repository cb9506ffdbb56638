/*
 * Holds the table of actions a step may run and the defaults and conversions the macro window
 * relies on.
 */
#include "editor/macro_editing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

constexpr std::array<MacroActionChoice, 6> kChoices = {{
    {1, "写入固定值"},
    {2, "切换值"},
    {7, "启动全部视觉流程"},
    {8, "停止全部视觉流程"},
    {9, "确认指定报警"},
    {10, "切换界面语言"},
}};

}  // namespace

std::span<const MacroActionChoice> MacroActionChoices() { return kChoices; }

// Gives a position in kChoices, not a code: code 7 is at index 2.
int MacroActionIndex(int action) {
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        if (kChoices[i].code == action) return static_cast<int>(i);
    }
    return -1;
}

HmiMacro NewMacro(int id) {
    HmiMacro macro;
    macro.id = id;
    macro.name = "动作宏" + std::to_string(id);
    macro.required_role = 2;
    macro.enabled = true;
    macro.steps = {NewMacroStep()};
    return macro;
}

HmiMacroStep NewMacroStep() {
    HmiMacroStep step;
    step.action = 7;
    step.required_role = 1;
    return step;
}

// Cleared because the fields change meaning: value is a number to write for action 1 but a
// language for action 10.
void ChooseMacroStepAction(HmiMacroStep& step, int action) {
    step.action = action;
    step.tag_id = 0;
    step.alarm_id = 0;
    step.value = 0.0;
}

// Rounded before clamping: 0.5 gives 1, 7 gives 1, -3 gives 0; NaN and infinity give 0.
int MacroStepLanguage(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(std::round(value), 0.0, 1.0));
}
