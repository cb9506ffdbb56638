/*
 * Checks the macro editing helpers without a window: the defaults of a new macro, what choosing an
 * action does to a step, and how stored codes and values map to the choices offered.
 */
#include <gtest/gtest.h>

#include "editor/macro_editing.h"

namespace {

TEST(MacroEditing, NewMacroAndStepDefaults) {
    const HmiMacro macro = NewMacro(1);
    EXPECT_EQ(macro.id, 1);
    EXPECT_EQ(macro.name, "动作宏1");
    EXPECT_EQ(macro.required_role, 2);
    EXPECT_TRUE(macro.enabled);
    ASSERT_EQ(macro.steps.size(), 1u);
    EXPECT_EQ(macro.steps[0].action, 7);
    // Going through the index ties code 7 to its label without fixing its place in the list.
    EXPECT_EQ(MacroActionChoices()[MacroActionIndex(macro.steps[0].action)].label, std::string("启动全部视觉流程"));
    EXPECT_EQ(macro.steps[0].required_role, 1);
}

TEST(MacroEditing, PickingAnActionStartsTheStepOver) {
    HmiMacroStep step;
    step.action = 1;
    step.tag_id = 12;
    step.value = 5.5;
    step.alarm_id = 3;
    step.required_role = 3;
    ChooseMacroStepAction(step, 2);
    EXPECT_EQ(step.action, 2);
    EXPECT_EQ(step.tag_id, 0);
    EXPECT_EQ(step.value, 0.0);
    EXPECT_EQ(step.alarm_id, 0);
    EXPECT_EQ(step.required_role, 3) << "the step's own role is not edited here";
    step.tag_id = 4;
    ChooseMacroStepAction(step, 2);
    EXPECT_EQ(step.tag_id, 0) << "picking the current action clears too";
}

TEST(MacroEditing, UnofferedCodesAndLanguageValues) {
    for (int code : {0, 3, 4, 5, 6, 11, -1}) EXPECT_EQ(MacroActionIndex(code), -1) << code;
    for (int code : {1, 2, 7, 8, 9, 10}) EXPECT_GE(MacroActionIndex(code), 0) << code;
    // 0.4 rounds down to 0 and 0.6 up to 1, while -3 and 7 end at the nearer of the two languages.
    const std::pair<double, int> languages[] = {{0.0, 0}, {0.4, 0}, {0.6, 1}, {1.0, 1}, {-3.0, 0}, {7.0, 1}};
    for (const auto& [value, language] : languages) EXPECT_EQ(MacroStepLanguage(value), language) << value;
}

}  // namespace
