/*
 * Checks each page's name, design size, role and flags, then its references to common pages used
 * as underlays. Names are collected across the whole loop to find duplicates, and one page can
 * receive several findings because the tests do not stop at the first.
 */
#include <cmath>
#include <unordered_set>

#include "checks/checker_sections.h"

namespace {

// The finite test is needed for infinity, which would pass the comparison alone.
bool IsPositiveSize(float value) { return std::isfinite(value) && value > 0.0f; }

void CheckCommonLayers(const HmiCheckContext& context, const HmiPage& page, const std::string& scope,
                       std::vector<HmiCheckIssue>& issues) {
    const int layers[] = {page.underlay_bottom, page.underlay_middle, page.underlay_top};
    for (std::size_t layer = 0; layer < 3; ++layer) {
        const int used = layers[layer];
        // Zero means the layer is unused, so several empty layers are not duplicates.
        if (used == 0) continue;
        const HmiPage* common = context.FindPageById(used);
        if (used == page.id || common == nullptr || !common->common || common->popup)
            AddCheckIssue(issues, 0, scope, "公共层引用无效：" + std::to_string(used), 0);
        // Compares with earlier layers only and stops at the first match: layers 5, 5, 5 give one
        // finding for the middle and one for the top.
        for (std::size_t earlier = 0; earlier < layer; ++earlier) {
            if (layers[earlier] == used) {
                AddCheckIssue(issues, 0, scope, "同一公共页重复用于多个层：" + std::to_string(used), 0);
                break;
            }
        }
        if (page.common) AddCheckIssue(issues, 0, scope, "公共页不能嵌套公共层", 0);
    }
}

}  // namespace

void CheckPages(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    if (context.model.pages.empty()) {
        AddCheckIssue(issues, 0, "页面", "工程没有页面", 0);
        return;
    }
    std::unordered_set<std::string> names;
    for (const HmiPage& page : context.model.pages) {
        const std::string scope = "页面 #" + std::to_string(page.id);
        // An empty name is not put into the set, so two unnamed pages are reported as empty, not
        // as duplicates.
        if (page.name.empty())
            AddCheckIssue(issues, 0, scope, "页面名称不能为空", 0);
        else if (!names.insert(page.name).second)
            AddCheckIssue(issues, 0, scope, "页面名称重复：" + page.name, 0);
        if (!IsPositiveSize(page.design_width) || !IsPositiveSize(page.design_height))
            AddCheckIssue(issues, 0, scope, "设计尺寸无效", 0);
        if (page.required_role < 1 || page.required_role > 3) AddCheckIssue(issues, 0, scope, "页面最低权限无效", 0);
        if (page.common && page.popup) AddCheckIssue(issues, 0, scope, "公共页面不能同时作为弹出页面", 0);
        CheckCommonLayers(context, page, scope, issues);
    }
}
