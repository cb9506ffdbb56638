/*
 * Draws the macro window each frame and edits the project's macros in place, with fields chosen by
 * each step's action. Additions go through AddNewMacro and AddMacroStep, whose refusal text lands
 * in editor.macro_message. Edits raise the caller's modified flag and never lower it. Removing a
 * macro waits until the loop over the macros has ended, because that loop holds references into
 * the list.
 */
#include <algorithm>
#include <array>
#include <string>

#include <imgui.h>

#include "editor/editor_state.h"
#include "editor/editor_windows_host.h"
#include "editor/macro_adding.h"
#include "editor/macro_editing.h"
#include "editor/macro_window.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "window/literal_label.h"
#include "window/separator_text.h"
#include "window/wrapped_text.h"

namespace {

// Counted in bytes, not characters: a common Chinese character takes three in UTF-8, so about 32
// of them fit.
constexpr std::size_t kMaxMacroNameBytes = 96;

// "#<id> <text>", built by appending: GCC 12 warns falsely about a literal joined to a number.
std::string NumberedText(int id, const std::string& text) {
    std::string numbered(1, '#');
    numbered += std::to_string(id);
    numbered += ' ';
    numbered += text;
    return numbered;
}

// An action code outside the offered list shows a prompt instead of a label, and the step keeps
// that code until the user picks an entry.
bool ActionCombo(HmiMacroStep& step) {
    const int shown = MacroActionIndex(step.action);
    bool changed = false;
    if (ImGui::BeginCombo("动作", shown < 0 ? "请选择动作" : MacroActionChoices()[shown].label)) {
        for (const MacroActionChoice& choice : MacroActionChoices()) {
            // Picking the action already set also counts as a change, since ChooseMacroStepAction
            // clears the step's tag, alarm and value.
            if (ImGui::Selectable(choice.label, choice.code == step.action)) {
                ChooseMacroStepAction(step, choice.code);
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

// Stores the id of the picked rule, not its position, so reordering the rules leaves the choice
// intact. An id that matches no rule, such as the 0 left after choosing an action, shows the
// prompt.
bool AlarmCombo(const std::vector<HmiAlarmRule>& alarms, int& alarm_id) {
    const auto current =
        std::find_if(alarms.begin(), alarms.end(), [&](const HmiAlarmRule& rule) { return rule.id == alarm_id; });
    const std::string preview =
        current == alarms.end() ? std::string("请选择报警") : NumberedText(current->id, current->content);
    bool changed = false;
    if (LiteralBeginCombo("报警规则", preview)) {
        for (const HmiAlarmRule& rule : alarms) {
            ImGui::PushID(rule.id);
            if (LiteralSelectable(NumberedText(rule.id, rule.content), rule.id == alarm_id)) {
                alarm_id = rule.id;
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

}  // namespace

void hmi::DrawMacros(HmiProjectModel& model, EditorState& editor, EditorWindowsHost& host, bool& modified) {
    if (!editor.show_macros) return;
    ImGui::SetNextWindowSize(ImVec2(760.0f, 540.0f), ImGuiCond_FirstUseEver);
    // ImGui needs End even when Begin returns false for a collapsed window. The close box clears
    // show_macros through the pointer, so the next call returns at once.
    if (!ImGui::Begin("受限动作宏", &editor.show_macros)) {
        ImGui::End();
        return;
    }
    WrappedText(
        "宏只在操作员点击控件后执行。每一步复用普通动作的权限、变量和异步通信校验；不支持任意脚本、命令、文件访问、网络"
        "访问、页面跳转、点动或宏嵌套。");
    if (!editor.macro_message.empty()) WrappedText(editor.macro_message);
    // Runs before the loop below, so the list does not grow while it is being walked.
    if (ImGui::Button("新增动作宏")) {
        editor.macro_message = AddNewMacro(model);
        // An empty message means the macro was added; it also wipes the text of an earlier
        // refusal.
        modified |= editor.macro_message.empty();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("工程最多建议 16 个宏，每个宏 1～16 步。");

    // The click is only noted inside the loop; erasing there would pull the list from under the
    // iteration.
    bool deleting = false;
    int deleted_id = 0;
    // A handful of macros, each drawn with fields that edit it in place.
    for (HmiMacro& macro : model.restricted_macros.MutableAll()) {
        ImGui::PushID(macro.id);
        const std::string header = NumberedText(macro.id, " " + macro.name);
        if (LiteralCollapsingHeader({header, macro.id}, ImGuiTreeNodeFlags_DefaultOpen)) {
            if (PropertyInputString("名称", macro.name, StringInput{.max_bytes = kMaxMacroNameBytes})) modified = true;
            modified |= PropertyCheckbox("启用", macro.enabled);
            // Roles 1 to 3 map to entries 0 to 2. A stored 5 shows entry 2, and the last argument
            // of the combo is then false because 3 differs from 5; the stored role stays 5 until
            // the user picks.
            int role = std::clamp(macro.required_role, 1, 3) - 1;
            if (PropertyCombo("最低权限", role, "操作员\0工程师\0管理员\0", role + 1 == macro.required_role)) {
                macro.required_role = role + 1;
                modified = true;
            }
            SameLineIfRoom();
            if (ImGui::SmallButton("删除宏")) {
                deleting = true;
                deleted_id = macro.id;
            }
            for (std::size_t index = 0; index < macro.steps.size(); ++index) {
                HmiMacroStep& step = macro.steps[index];
                // Steps have no id of their own, so their position keeps the equally named
                // controls of different steps apart.
                ImGui::PushID(static_cast<int>(index));
                std::string title = "第 ";
                title += std::to_string(index + 1);
                title += " 步";
                SeparatorText(title.c_str());
                modified |= ActionCombo(step);
                if (step.action == 1 || step.action == 2) {
                    modified |= host.DrawTagPicker("目标变量", step.tag_id, true);
                    if (step.action == 1) modified |= PropertyInputDouble("写入值", step.value, 0.0, 0.0, "%.6g");
                } else if (step.action == 9) {
                    modified |= AlarmCombo(model.alarms, step.alarm_id);
                } else if (step.action == 10) {
                    // The language shares the step's value field. A stored 0.4 shows entry 0 but
                    // is not equal to it, so the combo is told that the shown entry is not the
                    // stored value.
                    int language = MacroStepLanguage(step.value);
                    if (PropertyCombo("切换到", language, "中文\0English\0", step.value == language)) {
                        step.value = language;
                        modified = true;
                    }
                }
                // Erasing invalidates step and shifts the later indexes, so the loop stops here.
                // The break skips the PopID at the end of the body, hence the one before it; the
                // remaining steps are drawn again in the next frame.
                if (ImGui::SmallButton("删除此步")) {
                    macro.steps.erase(macro.steps.begin() + static_cast<std::ptrdiff_t>(index));
                    modified = true;
                    ImGui::PopID();
                    break;
                }
                ImGui::SameLine();
                ImGui::TextDisabled("一次提交；PLC写入为异步，设备确认由原通信链路处理。");
                ImGui::PopID();
            }
            // Placed after the step loop because AddMacroStep replaces the whole macro, which
            // would leave a reference to one of its steps dangling.
            if (macro.steps.size() < kMaxMacroSteps && ImGui::Button("增加步骤")) {
                editor.macro_message = AddMacroStep(model, macro);
                modified |= editor.macro_message.empty();
            }
        }
        ImGui::PopID();
    }
    if (deleting) {
        model.restricted_macros.EraseIf([deleted_id](const HmiMacro& macro) { return macro.id == deleted_id; });
        editor.macro_message = "已删除动作宏；引用它的控件会在工程预检中提示修复。";
        modified = true;
    }
    ImGui::End();
}
