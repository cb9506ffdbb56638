/*
 * Checks the action bound to device, alarm, page and tag events, and adds a finding when a binding
 * is malformed or not permitted for that kind of event. The checks test the ranges first and then
 * decide by action, so the later steps can rely on a known action and a finite value. Device and
 * alarm events share one strict rule set; page events may also write to tags and acknowledge
 * alarms; value-change events may acknowledge but not write. CheckTargetTag also serves the write
 * steps of restricted macros.
 */
#include <cmath>

#include "checks/checker_sections.h"
#include "model/records/enumerations.h"

namespace {

// Events that follow from the process itself (device communication, alarms) may only start or
// stop vision and switch the language; anything else would write to the plant unattended.
void CheckProcessEvent(std::vector<HmiCheckIssue>& issues, const std::string& scope, const HmiMacroStep& binding,
                       const char* refusal) {
    // The range test relies on kHmiActionNone and kHmiActionSwitchLanguage being the lowest and
    // highest action numbers. Tag and alarm ids are not examined, as no action accepted below
    // needs them.
    if (binding.action < kHmiActionNone || binding.action > kHmiActionSwitchLanguage ||
        !IsRoleValue(binding.required_role) || !std::isfinite(binding.value)) {
        AddCheckIssue(issues, 0, scope, "事件参数无效", 0);
        return;
    }
    switch (binding.action) {
    case kHmiActionNone:
    case kHmiActionStartVision:
    case kHmiActionStopVision: return;
    case kHmiActionSwitchLanguage:
        if (!IsLanguageValue(binding.value)) AddCheckIssue(issues, 0, scope, kLanguageValueText, 0);
        return;
    // An in-range action not listed above ends here, writes and alarm acknowledgement included,
    // and gets the caller's refusal text.
    default: AddCheckIssue(issues, 0, scope, refusal, 0);
    }
}

}  // namespace

void CheckDeviceEventBinding(std::vector<HmiCheckIssue>& issues, const std::string& device_scope,
                             const HmiMacroStep& binding, const std::string& event_word) {
    CheckProcessEvent(issues, device_scope + " 通信" + event_word + "事件", binding,
                      "通信事件只允许视觉启停或界面语言切换，禁止自动写变量");
}

void CheckAlarmEventBinding(std::vector<HmiCheckIssue>& issues, const std::string& alarm_scope,
                            const HmiMacroStep& binding, const std::string& event_word) {
    CheckProcessEvent(issues, alarm_scope + " " + event_word + "事件", binding,
                      "报警事件只允许视觉启停或界面语言切换，禁止自动写变量");
}

void CheckTargetTag(std::vector<HmiCheckIssue>& issues, const HmiCheckContext& context, const std::string& scope,
                    int tag_id) {
    // The null test must come first because the second condition reads the tag. At most one
    // finding results, and a vision result is refused even when its tag is marked writable.
    const HmiTag* tag = context.FindTag(tag_id);
    if (tag == nullptr)
        AddCheckIssue(issues, 0, scope, "目标变量不存在或未选择", 0);
    else if (tag->value_type == kHmiValueString || !tag->writable || tag->source == kHmiSourceVisionResult)
        AddCheckIssue(issues, 0, scope, "目标变量只读或不是数值控制变量", 0);
}

void CheckPageEventBinding(std::vector<HmiCheckIssue>& issues, const HmiCheckContext& context, const HmiPage& page,
                           const HmiMacroStep& binding, const std::string& event_word) {
    const std::string scope = "页面 #" + std::to_string(page.id) + " " + event_word + "事件";
    // Negative ids are refused for every action, even one that does not use them. Zero passes and
    // is left to the look-ups below, which run only for actions that need the id.
    if (binding.action < kHmiActionNone || binding.action > kHmiActionSwitchLanguage ||
        !IsRoleValue(binding.required_role) || binding.tag_id < 0 || binding.alarm_id < 0 ||
        !std::isfinite(binding.value)) {
        AddCheckIssue(issues, 0, scope, "事件参数无效", 0);
        return;
    }
    switch (binding.action) {
    case kHmiActionMomentary:
    case kHmiActionSwitchPage:
    case kHmiActionOpenPopup:
    case kHmiActionClosePopup: AddCheckIssue(issues, 0, scope, "页面生命周期不支持点动或页面导航动作", 0); return;
    case kHmiActionWriteValue:
    case kHmiActionToggleValue: CheckTargetTag(issues, context, scope, binding.tag_id); return;
    case kHmiActionAcknowledgeAlarm:
        if (!context.AlarmRuleExists(binding.alarm_id))
            AddCheckIssue(issues, 0, scope, "待确认报警规则不存在或未选择", 0);
        return;
    case kHmiActionSwitchLanguage:
        if (!IsLanguageValue(binding.value)) AddCheckIssue(issues, 0, scope, kLanguageValueText, 0);
        return;
    // What remains is no action and starting or stopping vision, which need no tag, alarm or
    // language value.
    default: return;
    }
}

void CheckPageEvents(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    for (const HmiPage& page : context.model.pages) {
        CheckPageEventBinding(issues, context, page, page.on_enter, "进入");
        CheckPageEventBinding(issues, context, page, page.on_leave, "离开");
    }
}

void CheckValueChangeEvents(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    for (const HmiTag& tag : context.model.tags) {
        const HmiMacroStep& binding = tag.on_change;
        // Validity is settled before the skip for an empty action, so a broken setting is reported
        // even with nothing bound: no action with a threshold of -0.5 is a finding, while no
        // action with a threshold of 0 is skipped.
        const bool valid = binding.action >= kHmiActionNone && binding.action <= kHmiActionSwitchLanguage &&
                           IsRoleValue(binding.required_role) && binding.tag_id >= 0 && binding.alarm_id >= 0 &&
                           std::isfinite(binding.value) && std::isfinite(tag.on_change_delta) &&
                           tag.on_change_delta >= 0.0;
        if (valid && binding.action == kHmiActionNone) continue;
        const std::string scope = "变量 #" + std::to_string(tag.id) + " 值变化事件";
        if (!valid) {
            AddCheckIssue(issues, 0, scope, "事件参数或变化阈值无效", 0);
            continue;
        }
        // The type test precedes the action, so a string tag gets this one finding whatever is
        // bound, even starting vision.
        if (tag.value_type == kHmiValueString)
            AddCheckIssue(issues, 0, scope, "字符串变量暂不支持数值变化事件", 0);
        else if (binding.action == kHmiActionStartVision || binding.action == kHmiActionStopVision)
            continue;
        else if (binding.action == kHmiActionAcknowledgeAlarm) {
            if (!context.AlarmRuleExists(binding.alarm_id))
                AddCheckIssue(issues, 0, scope, "待确认报警规则不存在或未选择", 0);
        } else if (binding.action == kHmiActionSwitchLanguage) {
            if (!IsLanguageValue(binding.value)) AddCheckIssue(issues, 0, scope, kLanguageValueText, 0);
        } else {
            AddCheckIssue(issues, 0, scope, "值变化事件只允许视觉启停、报警确认或界面语言切换，禁止自动写变量", 0);
        }
    }
}
