/*
 * Converts packed colours for the colour row and bounds numbers typed into fields.
 */
#include "editor/properties/property_fields.h"

#include <imgui.h>

#include "editor/property_rows.h"

namespace hmi::panel {

bool ColorRow(const char* label, std::uint32_t& packed) {
    const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(packed);
    float rgba[4] = {colour.x, colour.y, colour.z, colour.w};
    // Without an edit the packed value is left untouched, not rebuilt from the floats.
    if (!PropertyColor(label, rgba)) return false;
    packed = ImGui::ColorConvertFloat4ToU32(ImVec4(rgba[0], rgba[1], rgba[2], rgba[3]));
    return true;
}

float ClampField(float value, float minimum, float maximum) {
    // Negated because every comparison with NaN is false: NaN lands here and becomes the minimum.
    if (!(value >= minimum)) return minimum;
    return value > maximum ? maximum : value;
}

}  // namespace hmi::panel
