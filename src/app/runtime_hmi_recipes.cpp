#include "app/runtime_hmi.h"
#include "runtime/recipe_preflight.h"
#include "runtime/tag_binding_signature.h"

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
