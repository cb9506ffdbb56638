/*
 * Draws the click settings of a widget and writes edits straight into it, setting the modified
 * flag on a change. A click_action of -1 means the unified event is off; then a button still
 * offers its separate button_action, and other widgets show nothing more. With the event on, the
 * chosen action decides which parameter rows follow. The parameters sit in separate widget fields,
 * except that click_value serves both as the value to write and as the language index.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/editor_state.h"
#include "editor/properties/action_targets.h"
#include "editor/properties/property_fields.h"
#include "editor/properties/property_pages.h"
#include "editor/properties/property_pickers.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "window/literal_label.h"
#include "window/separator_text.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace {

using hmi::panel::kOrange;
using hmi::panel::Panel;

// The position in this list is the stored click_action, from 0 to 11, so entries must keep their
// order. Each ends in a null character, and the literal's own closing null after the last one ends
// the list.
constexpr const char* kClickActions =
    "无动作\0写入固定值\0切换值\0复位型（按下写入，松开复位）\0切换页面\0打开弹出页\0关闭弹出页\0启动全部视觉流程\0"
    "停止全部视觉流程\0确认指定报警\0切换界面语言\0执行受限动作宏\0";

void DrawWriteFields(const Panel& panel, HmiWidget& widget, bool& modified) {
    if (hmi::DrawTagPicker(panel.model, panel.editor, panel.host, "事件写入变量", widget.click_tag_id, true))
        modified = true;
    // Toggling needs no value, so its row is not drawn; the stored click_value stays as it was.
    if (widget.click_action != kHmiActionToggleValue && hmi::panel::WriteValueRow(widget.click_value)) modified = true;
    WrappedText("运行器异步写入；编辑和离线预览不会向 PLC 写值。复位型松开时写入0，现场安全复位仍应由 PLC 负责。");
}

void DrawAlarmChoice(HmiProjectModel& model, HmiWidget& widget, bool& modified) {
    const HmiAlarmRule* stored = hmi::panel::AlarmRuleWithId(model, widget.click_alarm_id);
    const std::string preview = stored != nullptr ? hmi::panel::AlarmRuleLabel(*stored) : "请选择报警";
    if (LiteralBeginCombo("确认报警", preview)) {
        for (const HmiAlarmRule& rule : model.alarms) {
            // The rule id goes along with the label, as the label's text comes from editable
            // content.
            if (LiteralSelectable({hmi::panel::AlarmRuleLabel(rule), rule.id}, rule.id == widget.click_alarm_id)) {
                widget.click_alarm_id = rule.id;
                modified = true;
            }
        }
        ImGui::EndCombo();
    }
    WrappedText("只确认本机报警记录，不会复位 PLC、关闭设备或清除报警历史；报警条件仍由数据源决定。");
    // Looked up again instead of using stored, so that a choice made in the combo above clears the
    // warning in the same frame.
    if (hmi::panel::AlarmRuleWithId(model, widget.click_alarm_id) == nullptr)
        TextColoredReadable(kOrange, "必须选择一个有效报警规则");
}

void DrawLanguageChoice(HmiWidget& widget, bool& modified) {
    // The index is kept in a double that may hold anything from an earlier write action. 0.6
    // rounds to 1 and 7 is clamped to 1, while NaN and infinity become 0; converting NaN to int
    // would be undefined.
    const double rounded = std::isfinite(widget.click_value) ? std::round(widget.click_value) : 0.0;
    int language = static_cast<int>(std::clamp(rounded, 0.0, 1.0));
    // The last argument tells whether the stored value is exactly the index shown: false for 0.6,
    // which is shown as 1. The value itself is replaced only when the combo reports a choice.
    if (PropertyCombo("切换到", language, hmi::panel::kLanguages, widget.click_value == language)) {
        widget.click_value = language;
        modified = true;
    }
    WrappedText("运行时立即切换本机界面语言，不写PLC、不控制视觉、不自动保存工程；重启后回到工程设置的默认显示语言。");
}

std::string MacroLabel(const HmiMacro& macro) {
    std::string label(1, '#');
    label.append(std::to_string(macro.id)).append(1, ' ').append(macro.name);
    return label;
}

void DrawMacroChoice(const Panel& panel, HmiWidget& widget, bool& modified) {
    const HmiMacro* stored = nullptr;
    // With duplicate ids the first macro is the one shown.
    for (const HmiMacro& macro : panel.model.restricted_macros)
        if (macro.id == widget.click_macro_id && stored == nullptr) stored = &macro;
    const std::string preview = stored != nullptr ? MacroLabel(*stored) : "请选择动作宏";
    if (LiteralBeginCombo("受限动作宏", preview)) {
        for (const HmiMacro& macro : panel.model.restricted_macros) {
            std::string item = MacroLabel(macro);
            // A disabled macro is marked but can still be chosen, so a button can be set up before
            // its macro is enabled.
            if (!macro.enabled) item += "（已禁用）";
            ImGui::PushID(macro.id);
            if (LiteralSelectable(item, macro.id == widget.click_macro_id)) {
                widget.click_macro_id = macro.id;
                modified = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::SmallButton("管理动作宏…")) panel.editor.show_macros = true;
    WrappedText("宏只允许受控的一次性动作，并沿用每一步的权限和异步设备确认。离线预览不向 PLC 写入。");
}

void DrawUnifiedClick(const Panel& panel, HmiWidget& widget, bool& modified) {
    if (PropertyCombo("点击动作", widget.click_action, kClickActions)) modified = true;
    // The bounds are the first and last position in kClickActions and must follow it when an entry
    // is added. The caller keeps -1 away from here; it would become 0 and turn the event on.
    widget.click_action = std::clamp(widget.click_action, 0, 11);
    // Applies to a stored value as well as to a fresh choice. It comes before the switch, so the
    // rows drawn below already belong to toggling and leave out the write value.
    if (widget.type == kHmiWidgetToggleSwitch && widget.click_action == kHmiActionMomentary) {
        widget.click_action = kHmiActionToggleValue;
        modified = true;
        TextColoredReadable(hmi::panel::kAmber, "开关不支持复位型动作；已改为切换值。需要按下/松开控制请使用按钮。");
    }
    switch (widget.click_action) {
    case kHmiActionWriteValue:
    case kHmiActionToggleValue:
    case kHmiActionMomentary: DrawWriteFields(panel, widget, modified); break;
    case kHmiActionSwitchPage:
    case kHmiActionOpenPopup:
        hmi::panel::DrawTargetPageCombo(panel.model, widget.click_action, "##event", nullptr, widget.click_page_id,
                                        modified);
        break;
    case kHmiActionAcknowledgeAlarm: DrawAlarmChoice(panel.model, widget, modified); break;
    case kHmiActionSwitchLanguage: DrawLanguageChoice(widget, modified); break;
    case kHmiActionRunMacro: DrawMacroChoice(panel, widget, modified); break;
    // No action, closing a popup and starting or stopping all flows take no parameters.
    default: break;
    }
}

}  // namespace

namespace hmi::panel {

void DrawClickActionSection(const Panel& panel, HmiWidget& widget, bool& modified) {
    SeparatorText(widget.type == kHmiWidgetButton         ? "按钮动作"
                  : widget.type == kHmiWidgetToggleSwitch ? "开关动作"
                                                          : "点击事件");
    bool unified = widget.click_action != -1;
    if (PropertyCheckbox("使用统一点击事件", unified)) {
        // Switching off forgets which unified action was chosen, so switching on again starts from
        // no action. The parameter fields and button_action are not touched.
        widget.click_action = unified ? kHmiActionNone : -1;
        modified = true;
    }
    // Reads the field again instead of the earlier state, so ticking the box changes the rows in
    // the same frame.
    if (widget.click_action != -1) {
        DrawUnifiedClick(panel, widget, modified);
        return;
    }
    if (widget.type != kHmiWidgetButton) return;
    if (PropertyCombo("动作类型", widget.button_action, kButtonActions)) modified = true;
    widget.button_action = std::clamp(widget.button_action, 0, 6);
    // These two numbers mean the same here as in click_action, which lets both share the page
    // combo. The chosen page goes to target_page_id, though, not to click_page_id, so the two
    // settings do not overwrite each other.
    if (widget.button_action == 4 || widget.button_action == 5)
        DrawTargetPageCombo(panel.model, widget.button_action, "##",
                            "只切换显示页面，不写入变量，不启动或停止设备。按钮显示常用属性中的文字。",
                            widget.target_page_id, modified);
}

}  // namespace hmi::panel
