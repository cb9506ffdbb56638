/*
 * Runs the checker's sections one after another over a single HmiCheckContext, each appending to
 * the same vector, so the order of the calls is the order of the findings. No section's findings
 * keep a later one from running. The two functions in namespace hmi do the same work with the
 * vision key tables taken from the host.
 */
#include "checks/project_checker.h"

#include "checks/check_windows.h"
#include "checks/checker_sections.h"

std::vector<HmiCheckIssue> CompileProjectModel(const HmiProjectModel& project, const HmiVisionKeyTables& vision) {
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
    // This section also refills context.text_ids with the ids it accepts, so a section that reads
    // them has to come after it.
    CheckStringTable(context, issues);
    CheckTags(context, issues);
    CheckWriteLockWarning(context, issues);
    CheckValueChangeEvents(context, issues);
    CheckRestrictedMacros(context, issues);
    CheckAlarmRules(context, issues);
    CheckPageEvents(context, issues);
    CheckTrend(context, issues);
    CheckPlantLink(context, issues);
    CheckRecipes(context, issues);
    CheckWidgets(context, issues);
    return issues;
}

namespace hmi {

std::vector<HmiCheckIssue> CompileProject(const HmiProjectModel& project, const CheckWindowsHost& host) {
    return CompileProjectModel(project, host.VisionKeys());
}

std::vector<HmiPrecheckIssue> PrecheckProject(const HmiProjectModel& project, const CheckWindowsHost& host) {
    return PrecheckProjectModel(project, host.VisionKeys());
}

}  // namespace hmi
