#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "model/records/all_records.h"

// Top-level blocks of a project document. Each refuses an invalid block with std::runtime_error
// before writing anything into the document.

// "recipes". All recipes are checked first: more than 128 gives "配方数量超限"; a bad id, name,
// description or item count "请完善配方名称和参数后保存"; an invalid or repeated item
// "配方参数无效或重复".
void WriteRecipes(nlohmann::ordered_json& document, const std::vector<HmiRecipe>& recipes);
// One element of that list, unchecked. A non-finite number throws std::runtime_error.
nlohmann::ordered_json RecipeToJson(const HmiRecipe& recipe);
// "trend"; an invalid configuration gives "趋势配置无效".
void WriteTrendConfig(nlohmann::ordered_json& document, const HmiTrendConfig& trend);
// "plant_link", left out while it holds the defaults, so a project that never used it is saved
// as before; an invalid configuration gives "厂级发布配置无效".
void WritePlantLinkConfig(nlohmann::ordered_json& document, const HmiPlantLinkConfig& link);
// "access"; an invalid configuration gives "权限配置无效".
void WriteAccessConfig(nlohmann::ordered_json& document, const HmiAccessConfig& access);
// "next_visual_master_id" and "visual_masters".
void WriteVisualMasters(nlohmann::ordered_json& document, const std::vector<HmiVisualMaster>& masters, int next_id);
