#include <cmath>

#include "checks/checker_sections.h"
#include "model/records/enumerations.h"

namespace {

// How many bits a bit alarm may address in a tag of that type; a rule without a numeric tag
// allows the widest word (its tag is reported by the reference rule).
int AlarmBitCount(const HmiTag* tag) {
    if (tag == nullptr) return 32;
    switch (tag->value_type) {
    case kHmiValueBool: return 1;
    case kHmiValueInt16:
    case kHmiValueUInt16: return 16;
    case kHmiValueFloat32: return 0;
    default: return 32;
    }
}

}  // namespace

void CheckAlarmRules(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    for (const HmiAlarmRule& rule : context.model.alarms) {
        const std::string scope = "报警 #" + std::to_string(rule.id);
        const HmiTag* tag = CheckTagReference(context, issues, rule.tag_id, scope);
        if (rule.bit_alarm) {
            if (rule.bit_index < 0 || rule.bit_index >= AlarmBitCount(tag))
                AddCheckIssue(issues, 0, scope, "位报警的类型或位编号无效", 0);
            if (rule.trigger_value != 0 && rule.trigger_value != 1)
                AddCheckIssue(issues, 0, scope, "位触发值只能为0或1", 0);
        } else {
            if (rule.compare_operator < 0 || rule.compare_operator > 3 || rule.compare_source < 0 ||
                rule.compare_source > 1)
                AddCheckIssue(issues, 0, scope, "比较条件或来源无效", 0);
            if (rule.compare_source == 1)
                CheckTagReference(context, issues, rule.compare_tag_id, scope);
            else if (!std::isfinite(rule.compare_constant))
                AddCheckIssue(issues, 0, scope, "比较常量无效", 0);
        }
        CheckAlarmEventBinding(issues, scope, rule.on_raised, "发生");
        CheckAlarmEventBinding(issues, scope, rule.on_recovered, "恢复");
    }
}
