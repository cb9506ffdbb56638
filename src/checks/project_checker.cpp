#include "checks/project_checker.h"

#include "app/runtime_hmi.h"
#include "vision/vision_state.h"
#include "checks/checker_sections.h"

std::vector<HmiCheckIssue> CompileProjectModel(const HmiProjectModel& project, const HmiVisionKeyTables& vision)
{
    HmiCheckContext context(project, vision);
    std::vector<HmiCheckIssue> issues;
    CheckUniqueIds(issues, context.pages, "页面");
    CheckUniqueIds(issues, project.widgets, "控件");
    CheckUniqueIds(issues, context.tags, "变量");
    CheckUniqueIds(issues, context.devices, "设备");
    CheckUniqueIds(issues, context.alarms, "报警");
    CheckUniqueIds(issues, project.recipes, "配方");
    CheckUniqueIds(issues, context.macros, "受限动作宏");
    CheckDevices(context, issues);
    CheckSerialPorts(context, issues);
    CheckPages(context, issues);
    CheckStringTable(context, issues);
    CheckTags(context, issues);
    CheckWriteLockWarning(context, issues);
    CheckValueChangeEvents(context, issues);
    CheckRestrictedMacros(context, issues);
    CheckAlarmRules(context, issues);
    CheckPageEvents(context, issues);
    CheckTrend(context, issues);
    CheckRecipes(context, issues);
    CheckWidgets(context, issues);
    return issues;
}

namespace {

// A snapshot of the vision program carries a non-zero epoch; the empty one of a link that is
// off or has heard nothing yet does not.
HmiVisionKeyTables VisionKeys(const RuntimeHmi& hmi)
{
    return HmiVisionKeyTables{hmi.vision_state->vision_result_values, hmi.vision_state->vision_parameter_values, hmi.vision_state->vision_epoch != 0};
}

}  // namespace

std::vector<HmiCheckIssue> RuntimeHmi::CompileProject() const
{
    return CompileProjectModel(*this, VisionKeys(*this));
}

std::vector<HmiPrecheckIssue> RuntimeHmi::PrecheckProject() const
{
    return PrecheckProjectModel(*this, VisionKeys(*this));
}
