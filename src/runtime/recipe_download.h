#pragma once

#include <string>

#include "model/project/project_model.h"
#include "runtime/runtime_host.h"

namespace hmi {

struct RuntimeState;

// The recipe download as the runtime runs it over the project, its own state and the rest of the
// program.

// The pre-flight of `recipe` against the project's tags and devices and the vision link.
bool ValidateRecipeTransfer(const HmiProjectModel& model, const RuntimeHost::RecipeVision& vision,
                            const HmiRecipe& recipe, std::string& message);
// Binds `item` to the tag with the id; false when the binding was refused, with the reason in
// the recipe status when the binding could never be saved.
bool BindRecipeItem(const HmiProjectModel& model, RuntimeState& state, HmiRecipeItem& item, int tag_id);
// Starts downloading the recipe with the id: only for an engineer, on the running page with
// communication on and no other write owed, and once the pre-flight passed.
bool StartRecipeTransfer(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, bool editing,
                         int recipe_id, std::string& message);
// The download's step at the end of each tick, logged as it moves on.
void StepRecipeTransfer(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host);

}  // namespace hmi
