#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/records/device_records.h"
#include "model/records/recipe_records.h"
#include "model/records/tag_record.h"

// What the recipe pre-flight reads of the running application.
struct HmiRecipePreflightModel {
    const std::vector<HmiTag>& tags;
    const std::vector<HmiDevice>& devices;
    const std::string& bound_vision_project;
    bool vision_write_installed = false;
    const std::map<std::string, double>& vision_parameter_values;
};

// Whether every item of `recipe` may be written to its target: valid values, the tag still
// bound as when the item was chosen, a writable and approved target, and no two items writing
// overlapping parts of one physical target. On refusal `message` names the first failing item's
// reason; on success it is cleared.
bool ValidateRecipeTransfer(const HmiRecipePreflightModel& model, const HmiRecipe& recipe, std::string& message);
