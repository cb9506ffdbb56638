/*
 * Connects the recipe transfer routines to the running program by collecting what they need from
 * the project, the runtime state and the host. A download begins in StartRecipeTransfer, which
 * tests the role, the running conditions and the pre-flight before it touches the transfer;
 * StepRecipeTransfer then advances it tick by tick and passes the outcome on for logging.
 */
#include "runtime/recipe_download.h"

#include <algorithm>

#include "comm/steady_time.h"
#include "model/records/enumerations.h"
#include "runtime/access_tick.h"
#include "runtime/recipe_binding.h"
#include "runtime/recipe_preflight.h"
#include "runtime/recipe_transfer.h"
#include "runtime/recipe_transfer_step.h"
#include "runtime/runtime_state.h"

namespace hmi {

bool ValidateRecipeTransfer(const HmiProjectModel& model, const RuntimeHost::RecipeVision& vision,
                            const HmiRecipe& recipe, std::string& message) {
    const HmiRecipePreflightModel preflight{model.tags, model.devices, model.bound_vision_project,
                                            static_cast<bool>(vision.write_tracked), vision.parameters};
    // The leading :: picks the global function; without it the function of the same name in hmi
    // would hide it.
    return ::ValidateRecipeTransfer(preflight, recipe, message);
}

bool BindRecipeItem(const HmiProjectModel& model, RuntimeState& state, HmiRecipeItem& item, int tag_id) {
    const HmiTag* tag = nullptr;
    for (const HmiTag& candidate : model.tags) {
        if (candidate.id == tag_id) {
            tag = &candidate;
            break;
        }
    }
    // An id that matches no tag arrives here as null and is refused like a read-only tag.
    const std::string refusal = ::BindRecipeItem(item, tag, model.devices, model.bound_vision_project);
    // Only the too-long refusal is put in the status here; for the others the caller sees just
    // false and words its own message.
    if (refusal == kRecipeBindingTooLong) state.recipe_status = refusal;
    return refusal.empty();
}

bool StartRecipeTransfer(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, bool editing,
                         int recipe_id, std::string& message) {
    // Runs before the role is read, so the check uses the session as this tick leaves it.
    TickAccess(state, host);
    if (!state.access_session.HasRole(kHmiRoleEngineer)) {
        message = "下发配方需要工程师或管理员登录";
        return false;
    }
    if (editing || state.offline_preview || !state.communication_on || state.recipe_transfer.IsBusy() ||
        !state.pending_writes.empty()) {
        message = "仅在运行页且通信已启动、无其它写入时下发配方";
        return false;
    }
    const auto recipe =
        std::find_if(model.recipes.begin(), model.recipes.end(), [&](const HmiRecipe& r) { return r.id == recipe_id; });
    if (recipe == model.recipes.end()) return false;
    if (!ValidateRecipeTransfer(model, host.RecipeVisionLink(), *recipe, message)) return false;
    if (!BeginRecipeTransfer(state.recipe_transfer, *recipe, message)) return false;
    // The recipe window passes state.recipe_status as `message`, so both names can refer to the
    // same string; this text is therefore set last.
    state.recipe_status = "开始逐项下发";
    return true;
}

void StepRecipeTransfer(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host) {
    // Taken before the step, so the logging can compare the state before and after it.
    const int starting_state = state.recipe_transfer.state;
    const RuntimeHost::RecipeVision vision = host.RecipeVisionLink();
    const HmiRecipeStepModel step{model.tags.MutableAll(),
                                  model.devices,
                                  model.bound_vision_project,
                                  host.Engine(),
                                  state.pending_writes,
                                  vision.write_tracked,
                                  state.access_session.HasRole(kHmiRoleEngineer)};
    ::StepRecipeTransfer(state.recipe_transfer, step, SteadyNowNs());
    LogRecipeStep(state.recipe_transfer, starting_state, state.recipe_logged_detail, state.recipe_status);
}

}  // namespace hmi
