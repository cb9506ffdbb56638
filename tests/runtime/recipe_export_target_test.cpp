/*
 * Exports one recipe onto different kinds of existing targets and onto a new name, then checks
 * both the message and what is on disk afterwards. The same set of cases runs twice, once normally
 * and once with /proc hidden, so both ways of examining the target must give the same answers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../history/history_test_support.h"
#include "runtime/recipe_exchange_file.h"
#include "support/without_proc.h"

namespace {

namespace fs = std::filesystem;

// What the export finds at its target is looked at through a descriptor below the held folder:
// a project file, a link or anything else that is no recipe file is never replaced, with /proc
// or without it; a recipe file is.
void ExportOverEachTarget(const fs::path& folder) {
    // Needs a folder without these names: create_symlink throws if link.json already exists.
    HmiRecipe recipe;
    recipe.id = 1;
    recipe.name = "A";
    HmiRecipeItem item;
    item.tag = 1;
    item.value = 10;
    item.max = 1000;
    item.binding = "0 0 \"D1\" 1 3 0 1 0";
    recipe.items.push_back(item);
    const std::string project = R"({"format_version": 3, "recipes": []})";
    const std::string earlier = R"({"recipe_format": 2, "recipes": []})";
    struct Case {
        std::string name;
        std::string message;
    };
    WriteText(folder / "line.json", project);
    WriteText(folder / "earlier.json", earlier);
    WriteText(folder / "recipe-target.json", earlier);
    // The link leads to a proper recipe file, so it is refused for being a link and not for its
    // content.
    fs::create_symlink(folder / "recipe-target.json", folder / "link.json");
    // One byte over the size limit, so it is not accepted as a recipe file.
    WriteText(folder / "big.json", std::string(kMaxRecipeFileBytes + 1, ' '));
    fs::create_directory(folder / "folder.json");
    const std::vector<Case> cases = {
        {"line.json", "目标不是配方文件，禁止覆盖工程或其它文件，请另取文件名"},
        {"link.json", "目标是链接，禁止覆盖，请另取文件名"},
        {"big.json", "拒绝覆盖非配方文件"},
        {"folder.json", "拒绝覆盖非配方文件"},
        {"earlier.json", ""},
        {"new.json", ""},
    };
    // All cases run before the disk is checked, so a refused export that still changed its target
    // shows up below.
    for (const Case& c : cases) EXPECT_EQ(ExportRecipeFile(folder / c.name, {recipe}), c.message) << c.name;
    EXPECT_EQ(ReadText(folder / "line.json"), project);
    EXPECT_TRUE(fs::is_symlink(folder / "link.json"));
    // Nothing was written through the link either.
    EXPECT_EQ(ReadText(folder / "recipe-target.json"), earlier);
    EXPECT_EQ(fs::file_size(folder / "big.json"), kMaxRecipeFileBytes + 1);
    // The earlier file held an empty list; different text shows that it was really replaced.
    EXPECT_NE(ReadText(folder / "earlier.json"), earlier);
    EXPECT_TRUE(fs::exists(folder / "new.json"));
}

TEST(RecipeExportTarget, OnlyARecipeFileIsReplaced) {
    HistoryScratch scratch;
    ExportOverEachTarget(scratch.path());
}

TEST(RecipeExportTarget, OnlyARecipeFileIsReplacedWithoutProc) {
    // GTEST_SKIP returns from the test here, so nothing below runs for other users.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hide /proc";
    HistoryScratch scratch;
    RunWithoutProc([&] { ExportOverEachTarget(scratch.path()); });
}

}  // namespace
