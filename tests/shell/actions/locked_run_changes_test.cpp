// What an operator changes in a locked runtime: recipes made or edited in the run do not block
// the start check, and a close names what it loses and offers the recipes' export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/check_windows_state.h"
#include "checks/project_checker.h"
#include "model/project/project_model_test_support.h"
#include "runtime/recipe_binding.h"
#include "runtime/runtime_state.h"
#include "shell/actions/action_fixture.h"
#include "shell/actions/locked_run_changes.h"
#include "shell/actions/run_actions.h"
#include "vision/vision_key_tables.h"
#include "vision/vision_state.h"

namespace {

// Builds a one-item recipe without adding it to the model. The item copies id and type from the
// model's first tag, so the model must have at least one tag.
HmiRecipe RecipeOf(const HmiProjectModel& model, int id) {
    HmiRecipe recipe;
    recipe.id = id;
    recipe.name = "配方 " + std::to_string(id);
    HmiRecipeItem item;
    item.tag = model.tags.front().id;
    item.type = model.tags.front().value_type;
    recipe.items.push_back(item);
    return recipe;
}

// A template project with one valid recipe over its internal tag, as a locked runtime opens it,
// logged in as operator, with no vision snapshot received.
struct LockedProjectWithARecipe {
    // The steps build on one another: the template comes first, then the tag, then a recipe bound
    // to that tag. The login comes last and also fills the account settings, so a baseline taken
    // after construction already contains them.
    LockedProjectWithARecipe() {
        model.CreateFromTemplate(1);
        HmiTag tag;
        tag.id = model.next_tag_id++;
        tag.name = "设定";
        tag.writable = true;
        // Inserted at the front because the binding below and RecipeOf both take the first tag of
        // the model.
        model.tags.insert(model.tags.begin(), tag);
        HmiRecipe recipe;
        recipe.id = model.next_recipe_id++;
        recipe.name = "配方 A";
        // The item is added empty and then bound in place; an empty refusal text means that the
        // binding was accepted.
        recipe.items.push_back(HmiRecipeItem{});
        const std::string refusal =
            BindRecipeItem(recipe.items.front(), &model.tags.front(), model.devices, model.bound_vision_project);
        EXPECT_EQ(refusal, "");
        model.recipes.push_back(recipe);
        LogInWithRole(runtime.access_session, 1);
    }

    // Checks the model as it is at the moment of the call, so changes made since the last call are
    // seen.
    std::vector<HmiPrecheckIssue> Precheck() const { return PrecheckProjectModel(model, VisionKeyTablesOf(vision)); }

    // The start check with the project's own pre-run check, or with `precheck`.
    bool CheckStart(std::string& notice, const PrecheckRunner& precheck = {}) {
        // Used when the caller passes no runner, since an empty std::function converts to false.
        const PrecheckRunner own = [this] { return Precheck(); };
        return CheckRuntimeStart(runtime, checks, false, notice, precheck ? precheck : own);
    }

    const HmiAccessConfig& Access() const { return runtime.access_session.Config(); }

    TestProjectModel model;
    hmi::RuntimeState runtime{[](const hmi::AlarmEvent&) {}};
    hmi::CheckWindowsState checks;
    hmi::VisionState vision;
};

}  // namespace

TEST(LockedRunChanges, ARecipeMadeInTheRunDoesNotLockCommunicationOut) {
    LockedProjectWithARecipe run;
    // Taken before the changes below, as the state that the recipes are later compared with.
    const LockedRunBaseline opened{run.model.recipes, run.Access()};
    std::string notice;
    // The unchanged project must pass first, so that the refusal further down can only come from
    // the two recipe changes.
    ASSERT_TRUE(run.CheckStart(notice)) << notice;

    // 配方 → 新增: an empty recipe, as the page makes it.
    HmiRecipe added;
    added.id = run.model.next_recipe_id++;
    added.name = "配方 " + std::to_string(added.id);
    run.model.recipes.push_back(added);
    // ... and the opened recipe emptied by removing its only item.
    run.model.recipes.front().items.clear();
    // Shows that the emptied recipes do block without the downgrade; otherwise the pass below
    // would prove nothing.
    ASSERT_FALSE(run.CheckStart(notice)) << "the plain check no longer blocks: the fixture is wrong";

    // Rebuilds the findings on each call, then lowers those of the recipes that differ from the
    // baseline. CheckStart runs it in place of the project's own check.
    const auto run_check = [&] {
        std::vector<HmiPrecheckIssue> issues = run.Precheck();
        TreatRunRecipeFindingsAsWarnings(issues, RecipesChangedInRun(opened.recipes, run.model.recipes));
        return issues;
    };
    notice.clear();
    EXPECT_TRUE(run.CheckStart(notice, run_check)) << notice;
    std::size_t recipe_warnings = 0;
    for (const HmiPrecheckIssue& issue : run_check())
        if (issue.scope.rfind("配方 #", 0) == 0 && issue.message == "配方需要1～256项" && issue.severity == 1)
            ++recipe_warnings;
    // One warning is for the added recipe and one for the emptied one, as both have 0 items where
    // 1 to 256 are needed.
    EXPECT_EQ(recipe_warnings, 2u) << "both recipes' findings are still reported, as warnings";
}

TEST(LockedRunChanges, ARecipeThatWasAlreadyBadWhenOpenedStillBlocks) {
    LockedProjectWithARecipe run;
    // Emptied before the baseline is taken, so the recipe does not count as changed and its
    // finding keeps blocking.
    run.model.recipes.front().items.clear();
    const LockedRunBaseline opened{run.model.recipes, run.Access()};
    EXPECT_TRUE(RecipesChangedInRun(opened.recipes, run.model.recipes).empty());
    std::vector<HmiPrecheckIssue> issues = run.Precheck();
    TreatRunRecipeFindingsAsWarnings(issues, RecipesChangedInRun(opened.recipes, run.model.recipes));
    EXPECT_FALSE(HasNoBlockingIssues(issues));
}

TEST(LockedRunChanges, ACloseNamesWhatItLosesAndOffersTheRecipesExport) {
    LockedProjectWithARecipe run;
    const LockedRunBaseline opened{run.model.recipes, run.Access()};
    EXPECT_FALSE(DescribeLockedRunChanges(false, opened, run.model.recipes, run.Access()).recipes);

    // The change is made on a copy, so the model still matches the baseline when the access case
    // below uses it.
    std::vector<HmiRecipe> recipes = run.model.recipes;
    recipes.push_back(RecipeOf(run.model, 9));
    // The baseline's own access settings are passed back, so the recipes are the only difference
    // and other must stay false.
    const LockedRunChanges recipe_change = DescribeLockedRunChanges(true, opened, recipes, opened.access);
    EXPECT_TRUE(recipe_change.recipes);
    EXPECT_FALSE(recipe_change.other);
    const std::string text = LockedRunCloseText(recipe_change);
    EXPECT_NE(text.find("工程不能保存"), std::string::npos);
    EXPECT_NE(text.find("配方"), std::string::npos);
    EXPECT_NE(text.find("导出"), std::string::npos);
    EXPECT_EQ(text.find("是否保存"), std::string::npos) << "a save that would be refused is offered";

    HmiAccessConfig access = opened.access;
    // One differing setting is enough to count as another change, and the text then offers no
    // export because no recipe would be lost.
    access.idle_minutes = 30;
    const LockedRunChanges access_change = DescribeLockedRunChanges(true, opened, run.model.recipes, access);
    EXPECT_FALSE(access_change.recipes);
    EXPECT_TRUE(access_change.other);
    EXPECT_EQ(LockedRunCloseText(access_change).find("导出"), std::string::npos);
    EXPECT_NE(LockedRunCloseText(access_change).find("用户与权限"), std::string::npos);

    // The first three fields are the input: what changed, what the operator answers and whether
    // the export works. closes and exports are the expected outcome, the latter as a number of
    // export calls.
    struct Case {
        LockedRunChanges changes;
        LockedCloseAnswer answer;
        bool export_succeeds;
        bool closes;
        int exports;
    };
    // A failed export keeps the runtime open, so the recipes are not lost. With only access
    // changes, export_and_close closes without calling the export; its export_succeeds is false,
    // so a call that decided the outcome would show.
    const Case cases[] = {
        {{}, LockedCloseAnswer::stay, true, true, 0},  // nothing changed: no question at all
        {recipe_change, LockedCloseAnswer::export_and_close, true, true, 1},
        {recipe_change, LockedCloseAnswer::export_and_close, false, false, 1},
        {recipe_change, LockedCloseAnswer::close, true, true, 0},
        {recipe_change, LockedCloseAnswer::stay, true, false, 0},
        {access_change, LockedCloseAnswer::export_and_close, false, true, 0},
        {access_change, LockedCloseAnswer::stay, true, false, 0},
    };
    for (const Case& c : cases) {
        int asked = 0;
        int exports = 0;
        const bool closes = DecideLockedRuntimeClose(
            c.changes,
            [&] {
                ++asked;
                return c.answer;
            },
            [&] {
                ++exports;
                return c.export_succeeds;
            });
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(exports, c.exports);
        // The question comes exactly once when something changed and not at all otherwise. The
        // conditional applies to the whole || expression, giving 1 or 0.
        EXPECT_EQ(asked, c.changes.recipes || c.changes.other ? 1 : 0);
    }
}
