/*
 * Links recipes, trend sampling and tag signatures to the model, the runtime state and the vision
 * link.
 */
#include "app/runtime_hmi.h"
#include "app/runtime_host.h"
#include "vision/vision_state.h"

#include "runtime/recipe_download.h"
#include "runtime/tag_binding_signature.h"
#include "runtime/trend_sampling_tick.h"

// The leading :: picks a global function, not one in hmi. The signature also depends on the
// devices and the bound vision project, so it can change while the tag stays the same.
std::string RuntimeHmi::TagBindingSignature(const HmiTag& tag) const {
    return ::TagBindingSignature(tag, devices, bound_vision_project);
}

// AppRuntimeHost wants a non-const object, so this const member fills RecipeVision by hand. Keep
// the two fields in step with AppRuntimeHost::RecipeVisionLink.
bool RuntimeHmi::ValidateRecipeTransfer(const HmiRecipe& recipe, std::string& message) const {
    const hmi::RuntimeHost::RecipeVision vision{vision_state->vision_write_tracked,
                                                vision_state->vision_parameter_values};
    return hmi::ValidateRecipeTransfer(*this, vision, recipe, message);
}

void RuntimeHmi::SampleTrends() {
    AppRuntimeHost host(*this);
    hmi::SampleTrends(*this, *runtime_state, host);
}

bool RuntimeHmi::BindRecipeItem(HmiRecipeItem& item, int tag_id) {
    return hmi::BindRecipeItem(*this, *runtime_state, item, tag_id);
}

bool RuntimeHmi::StartRecipeTransfer(int recipe_id, std::string& message) {
    AppRuntimeHost host(*this);
    return hmi::StartRecipeTransfer(*this, *runtime_state, host, editing_enabled, recipe_id, message);
}

void RuntimeHmi::StepRecipeTransfer() {
    AppRuntimeHost host(*this);
    hmi::StepRecipeTransfer(*this, *runtime_state, host);
}
