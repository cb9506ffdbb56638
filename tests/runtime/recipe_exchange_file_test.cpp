/*
 * Checks recipe files from export through reading to appending in a project. Export writes the
 * current format, reading accepts that and the older format 1, and appending gives the recipes new
 * ids from the project's counter. Each step returns an empty string on success and a message
 * otherwise, and a failed step must leave its target file, output list or project as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../history/history_test_support.h"
#include "model/project/project_model_test_support.h"
#include "runtime/recipe_exchange_file.h"

namespace {

namespace fs = std::filesystem;

HmiRecipe Recipe(int id, const std::string& name, std::vector<int> tags) {
    HmiRecipe recipe;
    recipe.id = id;
    recipe.name = name;
    recipe.description = "夜班";
    for (const int tag : tags) {
        HmiRecipeItem item;
        item.tag = tag;
        // Tags 1 to 4 give values 10 to 40, inside the range 0 to 1000, so these recipes pass the
        // export's checks.
        item.value = tag * 10;
        item.min = 0;
        item.max = 1000;
        item.unit = "mm";
        item.binding = "0 0 \"D" + std::to_string(tag) + "\" 1 3 0 1 0";
        recipe.items.push_back(item);
    }
    return recipe;
}

TEST(RecipeExchangeFile, RoundTripsBothFormatsUnderNewIds) {
    HistoryScratch scratch;
    const std::vector<HmiRecipe> recipes = {Recipe(3, "A型", {1, 2, 3}), Recipe(9, "B型", {4})};
    // The upper-case suffix is accepted as well.
    const fs::path file = scratch / "配方.JSON";
    ASSERT_EQ(ExportRecipeFile(file, recipes), "");
    std::vector<HmiRecipe> read;
    ASSERT_EQ(ReadRecipeFile(file, read), "");
    EXPECT_EQ(read, recipes);
    ASSERT_EQ(ExportRecipeFile(file, {recipes[1]}), "") << "an earlier recipe file is replaced";

    const fs::path old_format = scratch / "old.json";
    // Format 1 items here carry neither scale nor binding; reading fills in scale 1 and an empty
    // binding.
    WriteText(old_format, R"({"recipe_format": 1, "recipes": [{"id": 5, "name": "旧", "items": [)"
                          R"({"tag": 7, "type": 1, "value": 3, "min": 0, "max": 10}]}]})");
    ASSERT_EQ(ReadRecipeFile(old_format, read), "");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].items[0].scale, 1);
    EXPECT_EQ(read[0].items[0].binding, "");

    TestProjectModel model;
    model.recipes = {Recipe(1, "已有", {1})};
    model.next_recipe_id = 2;
    int selected = 0;
    // The file's ids 3 and 9 are not kept: the counter stands at 2, so they become 2 and 3, the
    // counter moves to 4, and the last one added is selected.
    ASSERT_EQ(AppendImportedRecipes(model, recipes, selected), "");
    const std::vector<HmiRecipe>& project = model.recipes.Records();
    ASSERT_EQ(project.size(), 3u);
    EXPECT_EQ(project[1].id, 2);
    EXPECT_EQ(project[2].id, 3);
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(model.next_recipe_id, 4);
}

TEST(RecipeExchangeFile, RefusesWhatIsNotARecipeFileAndChangesNothing) {
    HistoryScratch scratch;
    const std::vector<HmiRecipe> recipes = {Recipe(1, "A", {1})};
    const fs::path project_file = scratch / "line.json";
    // It has a recipes list too, but no recipe_format, and must therefore not be overwritten.
    const std::string project_text = R"({"format_version": 3, "recipes": []})";
    WriteText(project_file, project_text);
    EXPECT_EQ(ExportRecipeFile(project_file, recipes), "目标不是配方文件，禁止覆盖工程或其它文件，请另取文件名");
    EXPECT_EQ(ReadText(project_file), project_text);
    EXPECT_EQ(ExportRecipeFile(scratch / "a.txt", recipes), "配方导出请使用.json后缀");
    EXPECT_FALSE(fs::exists(scratch / "a.txt"));
    // An empty name is refused before any file is created.
    EXPECT_EQ(ExportRecipeFile(scratch / "bad.json", {Recipe(1, "", {1})}), "请完善配方名称和参数后保存");
    EXPECT_FALSE(fs::exists(scratch / "bad.json"));

    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    // In order: an unknown format number, JSON cut off in the middle, an item with only its tag,
    // and a file one byte over the size limit.
    const std::vector<Case> cases = {
        {"format3.json", R"({"recipe_format": 3, "recipes": []})", "不是配方文件"},
        {"broken.json", R"({"recipe_format": 2, "recipes": [)", "不是配方文件"},
        {"missing.json", R"({"recipe_format": 2, "recipes": [{"id": 1, "name": "x", "items": [{"tag": 1}]}]})",
         "配方字段缺失"},
        {"big.json", std::string(kMaxRecipeFileBytes + 1, ' '), "文件超过4MB"},
    };
    for (const Case& c : cases) {
        WriteText(scratch / c.name, c.text);
        // Starts out filled, so the comparison below shows that a failed read does not clear or
        // partly replace the caller's list.
        std::vector<HmiRecipe> read = recipes;
        EXPECT_EQ(ReadRecipeFile(scratch / c.name, read), c.message) << c.name;
        EXPECT_EQ(read, recipes) << c.name;
    }

    TestProjectModel model;
    // 127 recipes and two more make 129. The import is refused as a whole: not even the first is
    // added, and the counter stays at 128.
    model.recipes = std::vector<HmiRecipe>(127, Recipe(1, "A", {1}));
    model.next_recipe_id = 128;
    int selected = 0;
    EXPECT_EQ(AppendImportedRecipes(model, {Recipe(1, "B", {1}), Recipe(2, "C", {2})}, selected), "配方数量超限");
    EXPECT_EQ(model.recipes.size(), 127u);
    EXPECT_EQ(model.next_recipe_id, 128);
}

// A chosen folder that another user could move aside is refused, and nothing in it changes.
TEST(RecipeExchangeFile, RefusesAFolderWhosePathAnotherUserCanChange) {
    HistoryScratch scratch;
    std::filesystem::create_directories(scratch / "open" / "exports");
    // Only the parent is opened to everyone, not the exports folder itself, so the refusal shows
    // that the whole path is checked.
    std::filesystem::permissions(scratch / "open", std::filesystem::perms::all);
    EXPECT_EQ(ExportRecipeFile(scratch / "open" / "exports" / "r.json", {}),
              "所选文件夹的路径可被其他用户更改，未导出；请选择自己的文件夹");
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "open" / "exports"));
}

}  // namespace
