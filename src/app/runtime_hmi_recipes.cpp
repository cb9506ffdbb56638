#include "app/runtime_hmi.h"
#include "comm/steady_time.h"
#include "runtime/recipe_binding.h"
#include "runtime/recipe_preflight.h"
#include "runtime/tag_binding_signature.h"
#include "runtime/trend_sampling.h"
#include "runtime/trend_time.h"

std::string RuntimeHmi::TagBindingSignature(const HmiTag& tag) const
{
    return ::TagBindingSignature(tag, devices, bound_vision_project);
}

bool RuntimeHmi::ValidateRecipeTransfer(const HmiRecipe& recipe, std::string& message) const
{
    const HmiRecipePreflightModel model{tags, devices, bound_vision_project, static_cast<bool>(vision_write_tracked),
                                        vision_parameter_values};
    return ::ValidateRecipeTransfer(model, recipe, message);
}

void RuntimeHmi::SampleTrends()
{
    if (offline_preview || !communication_on)
        return;
    const HmiTrendSources sources{trend, tags, devices, bound_vision_project, tag_sample_times};
    SampleTrendCycle(sources, hmi::SteadyNowNs(), hmi::NowUtcMs(), {trend_next_due, trend_segment, trend_live},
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
        recipe_status = refusal;
    return refusal.empty();
}
