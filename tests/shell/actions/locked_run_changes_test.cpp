// What an operator changes in a locked runtime: recipes made or edited in the run do not block
// the start check, and a close names what it loses and offers the recipes' export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/actions/action_fixture.h"
#include "shell/actions/locked_run_changes.h"
#include "shell/actions/run_actions.h"
#include "runtime/runtime_state.h"

namespace {

HmiRecipe RecipeOf(const RuntimeHmi& hmi, int id)
{
    HmiRecipe recipe;
    recipe.id = id;
    recipe.name = "配方 " + std::to_string(id);
    HmiRecipeItem item;
    item.tag = hmi.tags.front().id;
    item.type = hmi.tags.front().value_type;
    recipe.items.push_back(item);
    return recipe;
}

// A template project with one valid recipe over its internal tag, as a locked runtime opens it.
std::unique_ptr<RuntimeHmi> LockedProjectWithARecipe()
{
    auto hmi = MakeOfflineHmi();
    hmi->CreateFromTemplate(1);
    HmiTag tag;
    tag.id = hmi->next_tag_id++;
    tag.name = "设定";
    tag.writable = true;
    hmi->tags.insert(hmi->tags.begin(), tag);
    HmiRecipe recipe;
    recipe.id = hmi->next_recipe_id++;
    recipe.name = "配方 A";
    recipe.items.push_back(HmiRecipeItem{});
    EXPECT_TRUE(hmi->BindRecipeItem(recipe.items.front(), tag.id));
    hmi->recipes.push_back(recipe);
    LogInWithRole(*hmi, 1);
    return hmi;
}

}  // namespace

TEST(LockedRunChanges, ARecipeMadeInTheRunDoesNotLockCommunicationOut)
{
    auto hmi = LockedProjectWithARecipe();
    const LockedRunBaseline opened{hmi->recipes, hmi->runtime_state->access_session.Config()};
    std::string notice;
    ASSERT_TRUE(CheckRuntimeStart(*hmi, false, notice)) << notice;

    // 配方 → 新增: an empty recipe, as the page makes it.
    HmiRecipe added;
    added.id = hmi->next_recipe_id++;
    added.name = "配方 " + std::to_string(added.id);
    hmi->recipes.push_back(added);
    // ... and the opened recipe emptied by removing its only item.
    hmi->recipes.front().items.clear();
    ASSERT_FALSE(CheckRuntimeStart(*hmi, false, notice)) << "the plain check no longer blocks: the fixture is wrong";

    const auto run_check = [&] {
        std::vector<HmiPrecheckIssue> issues = hmi->PrecheckProject();
        TreatRunRecipeFindingsAsWarnings(issues, RecipesChangedInRun(opened.recipes, hmi->recipes));
        return issues;
    };
    notice.clear();
    EXPECT_TRUE(CheckRuntimeStart(*hmi, false, notice, run_check)) << notice;
    std::size_t recipe_warnings = 0;
    for (const HmiPrecheckIssue& issue : run_check())
        if (issue.scope.rfind("配方 #", 0) == 0 && issue.message == "配方需要1～256项" && issue.severity == 1)
            ++recipe_warnings;
    EXPECT_EQ(recipe_warnings, 2u) << "both recipes' findings are still reported, as warnings";
}

TEST(LockedRunChanges, ARecipeThatWasAlreadyBadWhenOpenedStillBlocks)
{
    auto hmi = LockedProjectWithARecipe();
    hmi->recipes.front().items.clear();
    const LockedRunBaseline opened{hmi->recipes, hmi->runtime_state->access_session.Config()};
    EXPECT_TRUE(RecipesChangedInRun(opened.recipes, hmi->recipes).empty());
    std::vector<HmiPrecheckIssue> issues = hmi->PrecheckProject();
    TreatRunRecipeFindingsAsWarnings(issues, RecipesChangedInRun(opened.recipes, hmi->recipes));
    EXPECT_FALSE(HasNoBlockingIssues(issues));
}

TEST(LockedRunChanges, ACloseNamesWhatItLosesAndOffersTheRecipesExport)
{
    auto hmi = LockedProjectWithARecipe();
    const LockedRunBaseline opened{hmi->recipes, hmi->runtime_state->access_session.Config()};
    EXPECT_FALSE(DescribeLockedRunChanges(false, opened, hmi->recipes, hmi->runtime_state->access_session.Config()).recipes);

    std::vector<HmiRecipe> recipes = hmi->recipes;
    recipes.push_back(RecipeOf(*hmi, 9));
    const LockedRunChanges recipe_change = DescribeLockedRunChanges(true, opened, recipes, opened.access);
    EXPECT_TRUE(recipe_change.recipes);
    EXPECT_FALSE(recipe_change.other);
    const std::string text = LockedRunCloseText(recipe_change);
    EXPECT_NE(text.find("工程不能保存"), std::string::npos);
    EXPECT_NE(text.find("配方"), std::string::npos);
    EXPECT_NE(text.find("导出"), std::string::npos);
    EXPECT_EQ(text.find("是否保存"), std::string::npos) << "a save that would be refused is offered";

    HmiAccessConfig access = opened.access;
    access.idle_minutes = 30;
    const LockedRunChanges access_change = DescribeLockedRunChanges(true, opened, hmi->recipes, access);
    EXPECT_FALSE(access_change.recipes);
    EXPECT_TRUE(access_change.other);
    EXPECT_EQ(LockedRunCloseText(access_change).find("导出"), std::string::npos);
    EXPECT_NE(LockedRunCloseText(access_change).find("用户与权限"), std::string::npos);

    struct Case {
        LockedRunChanges changes;
        LockedCloseAnswer answer;
        bool export_succeeds;
        bool closes;
        int exports;
    };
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
        EXPECT_EQ(asked, c.changes.recipes || c.changes.other ? 1 : 0);
    }
}
