#include "app/runtime_hmi.h"
#include "vision/vision_state.h"
#include "runtime/runtime_state.h"

#include <algorithm>

#include "comm/steady_time.h"
#include "runtime/recipe_binding.h"
#include "model/logging/hmi_logger.h"
#include "model/records/enumerations.h"
#include "runtime/recipe_preflight.h"
#include "runtime/recipe_transfer_step.h"
#include "runtime/tag_binding_signature.h"
#include "runtime/trend_sampling.h"
#include "runtime/trend_time.h"
#include "runtime/recipe_transfer.h"

std::string RuntimeHmi::TagBindingSignature(const HmiTag& tag) const
{
    return ::TagBindingSignature(tag, devices, bound_vision_project);
}

bool RuntimeHmi::ValidateRecipeTransfer(const HmiRecipe& recipe, std::string& message) const
{
    const HmiRecipePreflightModel model{tags, devices, bound_vision_project, static_cast<bool>(vision_state->vision_write_tracked),
                                        vision_state->vision_parameter_values};
    return ::ValidateRecipeTransfer(model, recipe, message);
}

void RuntimeHmi::SampleTrends()
{
    if (runtime_state->offline_preview || !runtime_state->communication_on)
        return;
    const HmiTrendSources sources{trend, tags, devices, bound_vision_project, runtime_state->tag_sample_times};
    SampleTrendCycle(sources, hmi::SteadyNowNs(), hmi::NowUtcMs(), {runtime_state->trend_next_due, runtime_state->trend_segment, runtime_state->trend_live},
                     trend_store.get());
}

bool RuntimeHmi::BindRecipeItem(HmiRecipeItem& item, int tag_id)
{
    const HmiTag* tag = nullptr;
    for (const HmiTag& candidate : tags) {
        if (candidate.id == tag_id) {
            tag = &candidate;
            break;
        }
    }
    const std::string refusal = ::BindRecipeItem(item, tag, devices, bound_vision_project);
    if (refusal == kRecipeBindingTooLong)
        runtime_state->recipe_status = refusal;
    return refusal.empty();
}

bool RuntimeHmi::StartRecipeTransfer(int recipe_id, std::string& message)
{
    TickAccess();
    if (!runtime_state->access_session.HasRole(kHmiRoleEngineer)) {
        message = "下发配方需要工程师或管理员登录";
        return false;
    }
    if (editing_enabled || runtime_state->offline_preview || !runtime_state->communication_on || runtime_state->recipe_transfer.IsBusy() ||
        !runtime_state->pending_writes.empty()) {
        message = "仅在运行页且通信已启动、无其它写入时下发配方";
        return false;
    }
    const auto recipe =
        std::find_if(recipes.begin(), recipes.end(), [&](const HmiRecipe& r) { return r.id == recipe_id; });
    if (recipe == recipes.end())
        return false;
    if (!ValidateRecipeTransfer(*recipe, message))
        return false;
    if (!BeginRecipeTransfer(runtime_state->recipe_transfer, *recipe, message))
        return false;
    runtime_state->recipe_status = "开始逐项下发";
    return true;
}

void RuntimeHmi::StepRecipeTransfer()
{
    const int starting_state = runtime_state->recipe_transfer.state;
    const HmiRecipeStepModel model{tags.MutableAll(),
                                   devices,
                                   bound_vision_project,
                                   io_engine.get(),
                                   runtime_state->pending_writes,
                                   vision_state->vision_write_tracked,
                                   runtime_state->access_session.HasRole(kHmiRoleEngineer)};
    ::StepRecipeTransfer(runtime_state->recipe_transfer, model, hmi::SteadyNowNs());
    LogRecipeStep(runtime_state->recipe_transfer, starting_state, runtime_state->recipe_logged_detail, runtime_state->recipe_status);
}
