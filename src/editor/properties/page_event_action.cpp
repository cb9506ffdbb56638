/*
 * Edits one macro step as the action of a page enter or leave event. DrawPageEventAction draws the
 * action combo first and then only the rows that the chosen action uses: a target tag, a value, an
 * alarm or a language. The rows write into the same HmiMacroStep, and changing the action does not
 * reset what the other rows stored. The role row is drawn for every action.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/properties/action_targets.h"
#include "editor/properties/property_fields.h"
#include "editor/properties/property_pickers.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "window/literal_label.h"
#include "window/separator_text.h"

namespace {

// Page events never navigate, open popups, pulse outputs or run macros: those could loop or
// act unseen when a page is entered.
struct EventAction {
    int code;
    const char* label;
};
// The combo lists these rows in this order. An action left out of the table cannot be chosen for a
// page event here.
constexpr EventAction kPageEventActions[] = {{kHmiActionNone, "无动作"},
                                             {kHmiActionWriteValue, "写入固定值"},
                                             {kHmiActionToggleValue, "切换数值"},
                                             {kHmiActionStartVision, "启动全部视觉流程"},
                                             {kHmiActionStopVision, "停止全部视觉流程"},
                                             {kHmiActionAcknowledgeAlarm, "确认指定报警"},
                                             {kHmiActionSwitchLanguage, "切换界面语言"}};

// A code outside the table gets the label of no action. Only the preview changes: the stored code
// stays until a row is picked.
const char* EventActionLabel(int code) {
    for (const EventAction& action : kPageEventActions)
        if (action.code == code) return action.label;
    return "无动作";
}

void DrawActionCombo(HmiMacroStep& step, bool& modified) {
    if (!ImGui::BeginCombo("动作", EventActionLabel(step.action))) return;
    for (const EventAction& action : kPageEventActions) {
        if (ImGui::Selectable(action.label, action.code == step.action)) {
            step.action = action.code;
            modified = true;
        }
    }
    ImGui::EndCombo();
}

// The step stores the rule's id, so renaming or reordering alarms keeps the link. An id with no
// rule previews the prompt to choose one.
void DrawAlarmCombo(const HmiProjectModel& model, HmiMacroStep& step, bool& modified) {
    const HmiAlarmRule* stored = hmi::panel::AlarmRuleWithId(model, step.alarm_id);
    const std::string preview = stored != nullptr ? hmi::panel::AlarmRuleLabel(*stored) : "请选择报警";
    if (!LiteralBeginCombo("报警规则", preview)) return;
    for (const HmiAlarmRule& rule : model.alarms) {
        ImGui::PushID(rule.id);
        if (LiteralSelectable(hmi::panel::AlarmRuleLabel(rule), rule.id == step.alarm_id)) {
            step.alarm_id = rule.id;
            modified = true;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// The language index is kept in the step's numeric value, the same one that a fixed write uses. A
// stored 0.6 rounds to 1 and shows English; 1.5 rounds to 2 and shows nothing. Drawing alone never
// rewrites the value, only a choice does.
void DrawLanguage(HmiMacroStep& step, bool& modified) {
    // The rounded value is shown as it stands: a value that rounds outside the list previews empty.
    const double rounded = std::isfinite(step.value) ? std::round(step.value) : -1.0;
    // The range is tested before the cast, because converting a double too large for int is
    // undefined.
    int language = rounded >= 0.0 && rounded <= 1.0 ? static_cast<int>(rounded) : -1;
    if (PropertyCombo("目标语言", language, hmi::panel::kLanguages)) {
        step.value = std::clamp(language, 0, 1);
        modified = true;
    }
}

}  // namespace

namespace hmi {

void DrawPageEventAction(HmiProjectModel& model, EditorState& editor, PropertyHost& host, const char* label,
                         HmiMacroStep& step, bool& modified) {
    // A page draws this block twice with the same row labels; the event's label keeps the two sets
    // of items apart.
    ImGui::PushID(label);
    SeparatorText(label);
    DrawActionCombo(step, modified);
    // Reads the action after its combo, so the rows change in the frame of the choice. Both
    // actions write to the tag, hence the write binding, but only the fixed write needs a value.
    if (step.action == kHmiActionWriteValue || step.action == kHmiActionToggleValue) {
        if (DrawTagPicker(model, editor, host, "目标变量", step.tag_id, true)) modified = true;
        if (step.action == kHmiActionWriteValue && hmi::panel::WriteValueRow(step.value)) modified = true;
    }
    if (step.action == kHmiActionAcknowledgeAlarm) DrawAlarmCombo(model, step, modified);
    if (step.action == kHmiActionSwitchLanguage) DrawLanguage(step, modified);
    // Roles are stored from 1 and combo rows count from 0: role 2 selects row 1. A stored 0 is
    // clamped to 1 and shows row 0, and the last argument is then false because 0 + 1 differs from
    // 0. The step itself changes only on a choice.
    int role = std::clamp(step.required_role, 1, 3) - 1;
    if (PropertyCombo("最低权限", role, "操作员\0工程师\0管理员\0", role + 1 == step.required_role)) {
        step.required_role = role + 1;
        modified = true;
    }
    PropertyHint(
        "仅在真实运行时页面实际进入或离开的一刻执行一次；编辑和离线预览不会执行。页面导航、弹出和点动为防循环/"
        "误输出被禁止。");
    ImGui::PopID();
}

}  // namespace hmi
