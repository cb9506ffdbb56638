/*
 * Reports an invalid trend configuration, recording switched on with no tags, and whatever
 * CheckTagReference finds for each selected tag.
 */
#include "checks/checker_sections.h"

void CheckTrend(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    const HmiTrendConfig& trend = context.model.trend;
    if (!trend.IsValid()) AddCheckIssue(issues, 0, "趋势", "间隔、数量或变量编号重复/无效", 0);
    if (trend.enabled && trend.tags.empty()) AddCheckIssue(issues, 0, "趋势", "已启用记录，但未选择变量", 0);
    for (const int tag_id : trend.tags) CheckTagReference(context, issues, tag_id, "趋势");
}
