/*
 * Adds recipes and parameter rows to the project while keeping to the caps on count, ids and file
 * size. Each addition is first built outside the model and measured, and stored only when nothing
 * refuses it, so a refusal leaves the recipes, the next id and the selection unchanged. New and
 * copied recipes both end in AppendRecipe; a new row is measured by GrowthRefusal against the
 * recipe it enlarges.
 */
#include "runtime/recipe_adding.h"

#include <cstdint>
#include <exception>

#include "model/project_io/project_file_size.h"
#include "model/records/recipe_records.h"

namespace hmi {
namespace {

constexpr const char* kNoRoom = "配方数量（上限 128）或编号已达上限，未新增配方";

// Why a project holding `grown` in place of `before` (none: in addition) could not be saved;
// empty when it can. A recipe counts exactly, and one no save could write is refused too.
std::string GrowthRefusal(const HmiProjectModel& model, const HmiRecipe& grown, const HmiRecipe* before) {
    // Measuring can throw for a record that cannot be written; the exception's text then becomes
    // the refusal, so callers handle one kind of result.
    try {
        const std::uintmax_t removed = before != nullptr ? RecordFileBytesAtMost(*before) : 0;
        return ProjectFileGrowthRefusal(model, RecordFileBytesAtMost(grown), removed);
    } catch (const std::exception& refusal) {
        return refusal.what();
    }
}

std::string AppendRecipe(HmiProjectModel& model, HmiRecipe recipe, const char* refused, int& selected) {
    if (model.recipes.size() >= kMaxRecipes || model.next_recipe_id >= kLastRecipeId) return kNoRoom;
    // The id is set before measuring, so the record measured is the one that will be stored. The
    // counter itself moves only after the last refusal.
    recipe.id = model.next_recipe_id;
    if (const std::string refusal = GrowthRefusal(model, recipe, nullptr); !refusal.empty())
        return std::string(refused) + refusal + "，将无法保存";
    ++model.next_recipe_id;
    selected = recipe.id;
    model.recipes.push_back(std::move(recipe));
    return {};
}

HmiRecipe* FindRecipe(HmiProjectModel& model, int id) {
    return model.recipes.FindIf([id](const HmiRecipe& recipe) { return recipe.id == id; });
}

}  // namespace

std::string AddNewRecipe(HmiProjectModel& model, int& selected) {
    HmiRecipe recipe;
    recipe.name = "配方 " + std::to_string(model.next_recipe_id);
    return AppendRecipe(model, std::move(recipe), "未新增配方：新增后", selected);
}

std::string AddRecipeCopy(HmiProjectModel& model, int source_id, int& selected) {
    const HmiRecipe* source = FindRecipe(model, source_id);
    if (source == nullptr) return "请选择配方";
    HmiRecipe copy = *source;
    copy.name = source->name + " 副本";
    // The limit counts bytes, and the suffix takes 7 in UTF-8. A name that would pass it is
    // replaced whole, since cutting it could split a multi-byte character.
    if (copy.name.size() > kMaxRecipeNameBytes) copy.name = "配方副本";
    return AppendRecipe(model, std::move(copy), "未复制配方：复制后", selected);
}

std::string AddRecipeItem(HmiProjectModel& model, int recipe_id) {
    HmiRecipe* recipe = FindRecipe(model, recipe_id);
    if (recipe == nullptr || recipe->items.size() >= kMaxRecipeItems) return "配方参数已达上限 256";
    // The row goes onto a trial copy first. If the recipe takes 900 bytes and the copy 980, the
    // check receives 980 added and 900 removed, so only the difference weighs on the file.
    HmiRecipe grown = *recipe;
    grown.items.emplace_back();
    if (const std::string refusal = GrowthRefusal(model, grown, recipe); !refusal.empty())
        return "未添加参数：添加后" + refusal + "，将无法保存";
    recipe->items.emplace_back();
    return {};
}

}  // namespace hmi
