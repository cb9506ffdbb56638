/*
 * Fills a recipe row from a tag: its identity and type, the conversion, the limits in engineering
 * units and a first setpoint. The item is written step by step between the checks, so a refusal
 * after the length check leaves it partly filled, and callers should pass a copy.
 */
#include "runtime/recipe_binding.h"

#include <algorithm>
#include <cmath>

#include "model/records/enumerations.h"
#include "runtime/tag_binding_signature.h"

namespace {

// The default branch gives the signed 16-bit range, and a type value not listed here gets it too.
void RawRange(int type, double& low, double& high) {
    switch (type) {
    case kHmiValueBool:
        low = 0;
        high = 1;
        break;
    case kHmiValueUInt16:
        low = 0;
        high = 65535;
        break;
    case kHmiValueInt32:
        low = -2147483648.0;
        high = 2147483647.0;
        break;
    case kHmiValueUInt32:
        low = 0;
        high = 4294967295.0;
        break;
    case kHmiValueFloat32:
        low = -1e30;
        high = 1e30;
        break;
    default:
        low = -32768;
        high = 32767;
        break;
    }
}

}  // namespace

std::string BindRecipeItem(HmiRecipeItem& item, const HmiTag* tag, const std::vector<HmiDevice>& devices,
                           const std::string& bound_vision_project) {
    if (tag == nullptr || !tag->writable) return "变量缺失或只读";
    std::string binding = TagBindingSignature(*tag, devices, bound_vision_project);
    if (binding.size() > kMaxRecipeBindingBytes) return kRecipeBindingTooLong;
    item.tag = tag->id;
    item.type = tag->value_type;
    item.binding = std::move(binding);
    double raw_min = 0, raw_max = 0;
    RawRange(item.type, raw_min, raw_max);
    const bool on_device = tag->source == kHmiSourceDevice;
    item.scale = on_device ? tag->scale : 1.0;
    item.offset = on_device ? tag->offset : 0.0;
    // Going back to the raw value divides by the scale, so zero is refused along with infinities
    // and NaN.
    if (!std::isfinite(item.scale) || item.scale == 0.0 || !std::isfinite(item.offset)) return kRecipeConversionInvalid;
    const double a = item.scale * raw_max + item.offset;
    const double b = item.scale * raw_min + item.offset;
    if (!std::isfinite(a) || !std::isfinite(b)) return kRecipeConversionInvalid;
    // A negative scale swaps the ends: UInt16 with scale -1 and offset 0 gives a = -65535 and b =
    // 0. Sorting them keeps min at or below max, which std::clamp requires.
    item.min = std::min(a, b);
    item.max = std::max(a, b);
    item.value = std::isfinite(tag->value) ? std::clamp(tag->value, item.min, item.max) : 0.0;
    if (!item.IsValid()) {
        // When the current value is not valid for the row, the offset is tried instead: it
        // corresponds to raw 0, which lies in each range RawRange gives.
        item.value = item.offset;
        if (!item.IsValid()) return kRecipeConversionInvalid;
    }
    return {};
}
