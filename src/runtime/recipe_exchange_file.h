#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/project/project_model.h"
#include "model/records/recipe_records.h"
#include "platform/held_folder.h"

// The recipe exchange file: a JSON document with "recipe_format" (2 written, 1 and 2 read) and
// the project's "recipes" node.
inline constexpr std::uintmax_t kMaxRecipeFileBytes = 4194304;

// Throws std::runtime_error with the user text when the file `name` of the held `folder` may not
// be written as a recipe file: a name without .json, a link, or an existing file that is not a
// recipe file (a project file above all).
void CheckRecipeExportTarget(const hmi::platform::HeldFolder& folder, const std::string& name);

// Writes every recipe to `target` whole or not at all. Empty on success, else the user text.
std::string ExportRecipeFile(const std::filesystem::path& target, const std::vector<HmiRecipe>& recipes);

// Reads the recipes of a file into `imported`. Empty on success, else the user text and
// `imported` untouched.
std::string ReadRecipeFile(const std::filesystem::path& source, std::vector<HmiRecipe>& imported);

// Appends `imported` to the project's recipes with new ids from its next recipe id, all or none:
// refused when the recipes or ids would pass their caps, or when the project file would pass its
// size limit, the file's growth named. Empty on success (`selected` is then the last new id),
// else the user text.
std::string AppendImportedRecipes(HmiProjectModel& model, std::vector<HmiRecipe> imported, int& selected);
