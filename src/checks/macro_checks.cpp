/*
 * Validates restricted macros, first the macro's own fields and then its steps one by one. A step
 * passes a range test before its action is examined, and write steps go through the same
 * CheckTargetTag as page events.
 */
#include <cmath>

#include "checks/checker_sections.h"
#include "model/records/enumerations.h"

namespace {

void CheckMacroStep(std::vector<HmiCheckIssue>& issues, const HmiCheckContext& context, const std::string& scope,
                    const HmiMacroStep& step) {
    // The lower bound is the write action, so a step without an action is invalid here, unlike an
    // empty event binding.
    if (step.action < kHmiActionWriteValue || step.action > kHmiActionSwitchLanguage || step.tag_id < 0 ||
        step.alarm_id < 0 || !IsRoleValue(step.required_role) || !std::isfinite(step.value)) {
        AddCheckIssue(issues, 0, scope, "动作或参数无效", 0);
        return;
    }
    switch (step.action) {
    case kHmiActionWriteValue:
    case kHmiActionToggleValue: CheckTargetTag(issues, context, scope, step.tag_id); return;
    case kHmiActionStartVision:
    case kHmiActionStopVision: return;
    case kHmiActionAcknowledgeAlarm:
        if (!context.AlarmRuleExists(step.alarm_id)) AddCheckIssue(issues, 0, scope, "待确认报警规则不存在或未选择", 0);
        return;
    case kHmiActionSwitchLanguage:
        if (!IsLanguageValue(step.value)) AddCheckIssue(issues, 0, scope, kLanguageValueText, 0);
        return;
    default:
        AddCheckIssue(issues, 0, scope,
                      "仅允许写入固定值、切换值、视觉启停、报警确认或语言切换；禁止导航、点动、脚本与宏嵌套", 0);
    }
}

}  // namespace

void CheckRestrictedMacros(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    for (const HmiMacro& macro : context.model.restricted_macros) {
        const std::string scope = "受限动作宏 #" + std::to_string(macro.id);
        // size() counts bytes, so a UTF-8 name of three-byte Chinese characters reaches the limit
        // of 96 at 32 characters. When this test fails, the steps are not examined.
        if (macro.name.empty() || macro.name.size() > 96 || !IsRoleValue(macro.required_role) || macro.steps.empty() ||
            macro.steps.size() > 16) {
            AddCheckIssue(issues, 0, scope, "名称、权限或步骤数量无效（需 1～16 步）", 0);
            continue;
        }
        for (std::size_t index = 0; index < macro.steps.size(); ++index)
            CheckMacroStep(issues, context, scope + " 第" + std::to_string(index + 1) + "步", macro.steps[index]);
    }
}
