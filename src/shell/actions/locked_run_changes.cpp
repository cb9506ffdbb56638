/*
 * Handles edits made during a locked run, both at the start check and at close. For the check, a
 * set of changed recipe ids selects the findings to downgrade. For the close,
 * DescribeLockedRunChanges yields the flags that shape both the question's text and the meaning of
 * its answer.
 */
#include "shell/actions/locked_run_changes.h"

#include <algorithm>

namespace {

constexpr const char* kRecipeScopePrefix = "配方 #";

}  // namespace

std::set<int> RecipesChangedInRun(const std::vector<HmiRecipe>& opened, const std::vector<HmiRecipe>& current) {
    std::set<int> changed;
    // Walks the current recipes only, so a deleted one is not reported: opened {1, 2} against
    // current {2 edited, 3} gives {2, 3}.
    for (const HmiRecipe& recipe : current) {
        const auto same = std::find_if(opened.begin(), opened.end(),
                                       [&](const HmiRecipe& original) { return original.id == recipe.id; });
        if (same == opened.end() || !(*same == recipe)) changed.insert(recipe.id);
    }
    return changed;
}

void TreatRunRecipeFindingsAsWarnings(std::vector<HmiPrecheckIssue>& issues, const std::set<int>& changed_recipes) {
    for (const int id : changed_recipes) {
        // The whole scope is compared, so id 1 does not also match the findings of recipe 12.
        const std::string scope = kRecipeScopePrefix + std::to_string(id);
        for (HmiPrecheckIssue& issue : issues)
            if (issue.scope == scope) issue.severity = 1;
    }
}

LockedRunChanges DescribeLockedRunChanges(bool changed, const LockedRunBaseline& opened,
                                          const std::vector<HmiRecipe>& recipes, const HmiAccessConfig& access) {
    LockedRunChanges changes;
    if (!changed) return changes;
    changes.recipes = opened.recipes != recipes;
    // Once `changed` is set, at least one flag comes out true, so the close cannot skip its
    // question.
    changes.other = !(opened.access == access) || !changes.recipes;
    return changes;
}

std::string LockedRunCloseText(const LockedRunChanges& changes) {
    std::string text = "生产运行已锁定，工程不能保存。本次运行中的以下修改不会保留：\n";
    if (changes.recipes) text += "· 新增、修改或删除的配方\n";
    if (changes.other) text += "· 用户与权限等运行中设置\n";
    if (!changes.recipes) return text + "\n是否继续？";
    return text +
           "\n是否先将全部配方导出为配方交换文件？\n导出的文件可在编辑器的配方页导入。\n\n"
           "是：导出后继续；否：不导出，直接继续；取消：返回运行页。";
}

bool DecideLockedRuntimeClose(const LockedRunChanges& changes, const std::function<LockedCloseAnswer()>& ask,
                              const std::function<bool()>& export_recipes) {
    if (!changes.recipes && !changes.other) return true;
    switch (ask()) {
    case LockedCloseAnswer::export_and_close: return !changes.recipes || export_recipes();
    case LockedCloseAnswer::close: return true;
    case LockedCloseAnswer::stay: return false;
    }
    // Reached only by a value outside the enum; staying loses nothing.
    return false;
}
