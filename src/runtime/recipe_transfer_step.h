#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/records/device_records.h"
#include "model/records/recipe_records.h"
#include "model/records/tag_record.h"
#include "runtime/recipe_transfer.h"

namespace hmi {
class IoEngine;
}

// Empty when a recipe may write to the device; else why not.
std::string RecipeWriteLockReason(const HmiDevice* device);

// What a transfer step reads and writes of the running application.
struct HmiRecipeStepModel {
    std::vector<HmiTag>& tags;
    const std::vector<HmiDevice>& devices;
    const std::string& bound_vision_project;
    hmi::IoEngine* io_engine;
    std::unordered_map<int, std::uint64_t>& pending_writes;
    const std::function<std::uint64_t(const std::string& key, double value)>& vision_write_tracked;
    bool engineer = false;  // the session holds the engineer role
};

// Starts `transfer` on a copy of `recipe` once the pre-flight passed. False with the reason
// when the transfer is busy or the recipe cannot start.
bool BeginRecipeTransfer(HmiRecipeTransfer& transfer, const HmiRecipe& recipe, std::string& message);

// One step per runtime frame at `now` (steady ns): the role and binding guards, the internal
// tag's read-back and the sending of the next item.
void StepRecipeTransfer(HmiRecipeTransfer& transfer, const HmiRecipeStepModel& model, std::int64_t now);

// Stops the transfer when the current item's tag is gone, read-only or bound elsewhere now.
void GuardRecipeBinding(HmiRecipeTransfer& transfer, const std::vector<HmiTag>& tags,
                        const std::vector<HmiDevice>& devices, const std::string& bound_vision_project);

// Brings the page's status and the log up to date with the transfer's `detail` after a step.
void LogRecipeStep(const HmiRecipeTransfer& transfer, int starting_state, std::string& logged_detail,
                   std::string& recipe_status);
