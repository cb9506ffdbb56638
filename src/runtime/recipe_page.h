#pragma once

#include "model/project/project_model.h"

namespace hmi {

class RuntimeHost;
struct RuntimeState;

// "读取当前值": the recipe takes its tags' fresh values, all or none; false with the reason in
// the state's recipe status.
bool FillRecipeFromCurrentValues(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiRecipe& recipe);
// The recipe page "配方管理": definitions, binding, exchange file and download. `modified` is
// raised when the definitions changed.
void DrawRecipes(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, bool editing, bool& modified);

}  // namespace hmi
