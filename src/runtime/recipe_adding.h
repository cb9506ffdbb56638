#pragma once

#include <string>

#include "model/project/project_model.h"

namespace hmi {

// The recipe page's additions. Each is measured against the project file's room before it
// changes anything; the result is empty on success, else the reason for the status line.

// A new empty recipe "配方 <id>"; `selected` becomes its id.
std::string AddNewRecipe(HmiProjectModel& model, int& selected);
// A copy of the recipe `source_id` named "<name> 副本"; `selected` becomes its id.
std::string AddRecipeCopy(HmiProjectModel& model, int source_id, int& selected);
// One more parameter row at the end of the recipe `recipe_id`.
std::string AddRecipeItem(HmiProjectModel& model, int recipe_id);

}  // namespace hmi
