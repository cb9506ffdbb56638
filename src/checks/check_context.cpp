/*
 * Builds the id indexes of one checker run and resolves tag ids through them. A failed resolution
 * adds its own finding, so a caller only has to handle the null.
 */
#include "checks/check_context.h"

#include "model/records/enumerations.h"

// The accepted text ids start empty; the string table section must run before anything tests
// against them.
HmiCheckContext::HmiCheckContext(const HmiProjectModel& project, const HmiVisionKeyTables& vision_keys)
    : model(project),
      vision(vision_keys),
      tags(project.tags),
      devices(project.devices),
      pages(project.pages),
      alarms(project.alarms),
      macros(project.restricted_macros),
      masters(project.visual_masters) {}

const HmiTag* CheckTagReference(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues, int tag_id,
                                const std::string& scope) {
    const HmiTag* tag = context.FindTag(tag_id);
    if (tag == nullptr) {
        AddCheckIssue(issues, 0, scope, "引用变量不存在：" + std::to_string(tag_id), 0);
        return nullptr;
    }
    if (tag->value_type == kHmiValueString) {
        AddCheckIssue(issues, 0, scope, "需要数值变量，不能使用字符串", 0);
        return nullptr;
    }
    return tag;
}
