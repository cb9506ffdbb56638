#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "checks/check_issues.h"
#include "model/records/access_config.h"
#include "model/records/recipe_records.h"

// A locked runtime runs a project that passed its check and never saves it. What an operator
// changes in the run (recipes above all) lives in memory only: it must neither lock production
// out of communication nor be lost at close without a word.

// What the run may change, as the project was opened.
struct LockedRunBaseline {
    std::vector<HmiRecipe> recipes;
    HmiAccessConfig access;
};

// The ids of the recipes made or changed since the project was opened.
std::set<int> RecipesChangedInRun(const std::vector<HmiRecipe>& opened, const std::vector<HmiRecipe>& current);

// The findings of those recipes become warnings: the recipe page still shows what is wrong and a
// download still refuses such a recipe, but the start check no longer blocks on it.
void TreatRunRecipeFindingsAsWarnings(std::vector<HmiPrecheckIssue>& issues, const std::set<int>& changed_recipes);

// What a close of a locked runtime would lose.
struct LockedRunChanges {
    bool recipes = false;  // recipes made, changed or deleted
    bool other = false;    // anything else, such as users and permissions
};

// `changed` is the project's changed flag; a change it reports that is not in the recipes counts
// as another one.
LockedRunChanges DescribeLockedRunChanges(bool changed, const LockedRunBaseline& opened,
                                          const std::vector<HmiRecipe>& recipes, const HmiAccessConfig& access);

inline constexpr const char* kLockedCloseCaption = "运行中的修改";

// The question asked before the project goes (at close): names what is lost and, for recipes,
// offers their export.
std::string LockedRunCloseText(const LockedRunChanges& changes);

// The user's answer: export the recipes and close, close, or stay.
enum class LockedCloseAnswer { export_and_close, close, stay };

// True lets the close go on. Nothing changed: no question. Changed recipes: Yes exports them
// through `export_recipes` and closes only when that succeeded, No closes, Cancel stays. Other
// changes only: Yes closes, No stays.
bool DecideLockedRuntimeClose(const LockedRunChanges& changes, const std::function<LockedCloseAnswer()>& ask,
                              const std::function<bool()>& export_recipes);
