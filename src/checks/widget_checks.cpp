/*
 * Checks the widgets of the model one by one and appends an issue for each problem found.
 * CheckWidget goes through texts, conditions, page, geometry and master, then the click action,
 * and leaves the value binding for last. HasValueBinding decides whether CheckWidgetBinding runs
 * at all; it then runs for reading, and again for writing if WritesValue says so. Most findings do
 * not end the walk, so one widget can yield several issues.
 */
#include <cmath>

#include "checks/check_text_rules.h"
#include "checks/checker_sections.h"
#include "model/records/enumerations.h"

namespace {

// The messages that differ between display conditions and interlocks, so that both can share
// CheckCondition.
struct ConditionTexts {
    const char* scope;
    const char* missing;
    const char* text_tag;
};

void CheckCondition(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues, const HmiWidget& widget,
                    int tag_id, int compare_operator, double value, const ConditionTexts& texts) {
    const HmiTag* tag = context.FindTag(tag_id);
    if (tag == nullptr)
        AddCheckIssue(issues, widget.id, texts.scope, texts.missing, 0);
    else if (tag->value_type == kHmiValueString)
        AddCheckIssue(issues, widget.id, texts.scope, texts.text_tag, 0);
    // Tested even when the tag is missing, so both problems show up in one run. Operators 0 to 4
    // are accepted.
    if (compare_operator < 0 || compare_operator > 4 || !std::isfinite(value))
        AddCheckIssue(issues, widget.id, texts.scope, "比较方式或比较值无效", 0);
}

// Id 0 means that no text is referenced, so it is not missing.
bool TextMissing(const HmiCheckContext& context, int text_id) {
    return text_id != 0 && context.text_ids.count(text_id) == 0;
}

// The tag written by a click: exists, numeric, writable and not a vision result.
void CheckClickTarget(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues, const HmiWidget& widget) {
    const HmiTag* tag = context.FindTag(widget.click_tag_id);
    if (tag == nullptr) {
        AddCheckIssue(issues, widget.id, "点击事件", "目标变量不存在或未选择", 0);
    } else {
        if (tag->value_type == kHmiValueString)
            AddCheckIssue(issues, widget.id, "点击事件", "写入、切换和点动事件需要数值变量", 0);
        if (!tag->writable || tag->source == kHmiSourceVisionResult)
            AddCheckIssue(issues, widget.id, "点击事件", "目标变量只读，不能用于控制", 0);
    }
    // Only the write action needs a finite click_value here; the language action has its own test
    // in CheckClickAction.
    if (widget.click_action == kHmiActionWriteValue && !std::isfinite(widget.click_value))
        AddCheckIssue(issues, widget.id, "点击事件", "写入值无效", 0);
}

void CheckClickAction(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues, const HmiWidget& widget) {
    const int action = widget.click_action;
    const auto add = [&](const char* message) { AddCheckIssue(issues, widget.id, "点击事件", message, 0); };
    // -1 stands for no click action: it passes this range test and ends in the default branch
    // without an issue.
    if (action < -1 || action > kHmiActionRunMacro) {
        add("动作类型无效");
        return;
    }
    switch (action) {
    case kHmiActionMomentary:
        // The target is still checked after this message, so a toggle switch with a bad tag gets
        // both.
        if (widget.type == kHmiWidgetToggleSwitch) add("开关控件没有可靠的释放事件，不能使用复位型动作；请改用按钮");
        CheckClickTarget(context, issues, widget);
        return;
    case kHmiActionWriteValue:
    case kHmiActionToggleValue: CheckClickTarget(context, issues, widget); return;
    case kHmiActionSwitchPage:
    case kHmiActionOpenPopup: {
        // Both actions share one test: the page must exist, must not be a common page, and its
        // popup flag must agree with the action. Opening a popup on a page with popup false is
        // reported, and so is switching to a page with popup true.
        const bool popup = action == kHmiActionOpenPopup;
        const HmiPage* page = context.FindPageById(widget.click_page_id);
        if (page == nullptr || page->common || page->popup != popup)
            add(popup ? "弹出页面不存在或类型不匹配" : "目标页面不存在或类型不匹配");
        return;
    }
    case kHmiActionAcknowledgeAlarm:
        if (!context.AlarmRuleExists(widget.click_alarm_id)) add("待确认的报警规则不存在或未选择");
        return;
    case kHmiActionSwitchLanguage:
        if (!IsLanguageValue(widget.click_value)) add(kLanguageValueText);
        return;
    case kHmiActionRunMacro: {
        const HmiMacro* macro = context.FindMacroById(widget.click_macro_id);
        // A missing macro and a disabled one get different messages, as the second needs no new
        // selection.
        if (macro == nullptr)
            add("受限动作宏不存在或未选择");
        else if (!macro->enabled)
            add("所选受限动作宏已禁用");
        return;
    }
    default: return;
    }
}

// Whether the widget shows or writes a bound value, so that its binding is checked. A button
// that navigates is checked for its target page instead.
bool HasValueBinding(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues, const HmiWidget& widget) {
    switch (widget.type) {
    case kHmiWidgetButton:
        // A click action replaces the value function of a button whose button_action is below 4.
        // With click_action -1 and button_action 2, this test and the next both fail, and the
        // button counts as bound.
        if (widget.click_action != -1 && widget.button_action < 4) return false;
        if (widget.button_action >= 4) {
            // Action 6 is exempt from the target check; the other values from 4 upwards need a
            // page that NavigationTargetMissing accepts.
            if (widget.button_action != 6 && NavigationTargetMissing(context.pages, widget))
                AddCheckIssue(issues, widget.id, "导航", "目标页面不存在或页面类型不匹配", 0);
            return false;
        }
        return true;
    case kHmiWidgetNumericDisplay:
    case kHmiWidgetNumericInput:
    case kHmiWidgetLamp:
    case kHmiWidgetToggleSwitch:
    case kHmiWidgetMeter:
    case kHmiWidgetProgressBar: return true;
    case kHmiWidgetImage:
        // An image depends on a value only if it shows a vector symbol whose colour follows the
        // state, or whose animation is on but does not run permanently.
        return widget.vector_symbol >= 0 &&
               (widget.vector_state_color || (widget.animation_mode != 0 && !widget.animation_always));
    default: return false;
    }
}

// The only early return stands before the binding checks, so the tests above it run for each
// widget regardless of earlier findings.
void CheckWidget(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues, const HmiWidget& widget) {
    const int id = widget.id;
    if (TextMissing(context, widget.text_resource_id))
        AddCheckIssue(issues, id, "字符串表", "控件引用的文本条目不存在", 0);
    if (widget.type == kHmiWidgetSystemTime) {
        const std::string& format = widget.clock_format;
        // size() counts bytes, but since only printable ASCII passes, 96 bytes are also 96
        // characters.
        if (format.empty() || format.size() > 96 || HasNonPrintableAscii(format.data(), format.data() + format.size()))
            AddCheckIssue(issues, id, "系统时间", "显示格式无效；只允许1～96个可打印 ASCII 字符", 0);
    }
    if (widget.type == kHmiWidgetVisionDisplay && widget.vision_flow_id < 1)
        AddCheckIssue(issues, id, "视觉图像", "未选择视觉流程编号；请在视觉显示属性中选择流程和算子", 0);
    // A condition that is switched off is not checked, so a stale tag id left in it raises no
    // issue.
    if (widget.display_condition_enabled)
        CheckCondition(context, issues, widget, widget.display_condition_tag_id, widget.display_condition_operator,
                       widget.display_condition_value,
                       {"条件显示", "显示条件变量不存在或未选择", "显示条件只能使用数值变量，不能使用字符串"});
    if (widget.interaction_condition_enabled)
        CheckCondition(context, issues, widget, widget.interaction_condition_tag_id,
                       widget.interaction_condition_operator, widget.interaction_condition_value,
                       {"操作联锁", "操作联锁变量不存在或未选择", "操作联锁只能使用数值变量，不能使用字符串"});
    if (widget.type == kHmiWidgetVisionStartStop) {
        if (TextMissing(context, widget.vision_start_text_resource_id))
            AddCheckIssue(issues, id, "字符串表", "视觉启动文字引用的文本条目不存在", 0);
        if (TextMissing(context, widget.vision_stop_text_resource_id))
            AddCheckIssue(issues, id, "字符串表", "视觉停止文字引用的文本条目不存在", 0);
    }
    if (context.FindPageById(widget.page_id) == nullptr) AddCheckIssue(issues, id, "控件", "所属页面不存在", 0);
    // The finite tests are needed besides the size tests: NaN <= 0 is false, so a NaN width would
    // otherwise pass. Negative x and y are accepted.
    if (!std::isfinite(widget.x) || !std::isfinite(widget.y) || !std::isfinite(widget.width) ||
        !std::isfinite(widget.height) || widget.width <= 0.0f || widget.height <= 0.0f)
        AddCheckIssue(issues, id, "控件", "位置或尺寸无效", 0);
    // Master id 0 means that the widget uses none.
    if (widget.vector_master_id != 0 && context.masters.Find(widget.vector_master_id) == nullptr)
        AddCheckIssue(issues, id, "控件", "引用的外观母版不存在", 0);
    CheckClickAction(context, issues, widget);
    // This call can add a navigation issue of its own, so call it just once per widget.
    if (!HasValueBinding(context, issues, widget)) return;
    // Input widgets are checked for reading too, so a fault shared by both directions is listed
    // twice, once under each scope.
    CheckWidgetBinding(issues, widget, context, false);
    if (widget.WritesValue()) CheckWidgetBinding(issues, widget, context, true);
}

}  // namespace

bool NavigationTargetMissing(const FirstIdIndex<HmiPage>& pages, const HmiWidget& widget) {
    // Action 5 opens a popup page; any other action looks for an ordinary page.
    const bool popup = widget.button_action == 5;
    const std::vector<HmiPage>& records = pages.records();
    // The index yields the first record with the id, which lets the loop skip the records before
    // it.
    const std::size_t first = pages.FirstPosition(widget.target_page_id);
    if (first == FirstIdIndex<HmiPage>::kNone) return true;
    // Any page with the id counts, so a later duplicate may still be the matching target.
    for (std::size_t position = first; position < records.size(); ++position) {
        const HmiPage& page = records[position];
        if (page.id == widget.target_page_id && !page.common && page.popup == popup) return false;
    }
    return true;
}

void CheckWidgets(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    for (const HmiWidget& widget : context.model.widgets) CheckWidget(context, issues, widget);
}
