#include "editor/properties/property_fields.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "editor/property_rows.h"

namespace hmi::panel {

namespace {
constexpr std::size_t kLongestTextRow = 512;
}

bool TextRow(const char* label, std::string& text, std::size_t capacity)
{
    std::array<char, kLongestTextRow> buffer{};
    const std::size_t room = std::min(capacity, buffer.size());
    std::size_t length = std::min(text.size(), room - 1);
    // A cut never splits a character: the field and, once edited, the stored text stay UTF-8.
    while (length < text.size() && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u)
        --length;
    std::memcpy(buffer.data(), text.data(), length);
    if (!PropertyInputText(label, buffer.data(), room))
        return false;
    text = buffer.data();
    return true;
}

bool ColorRow(const char* label, std::uint32_t& packed)
{
    const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(packed);
    float rgba[4] = {colour.x, colour.y, colour.z, colour.w};
    if (!PropertyColor(label, rgba))
        return false;
    packed = ImGui::ColorConvertFloat4ToU32(ImVec4(rgba[0], rgba[1], rgba[2], rgba[3]));
    return true;
}

void SeparatorText(const char* title)
{
    ImGui::Spacing();
    ImGui::TextUnformatted(title);
    ImGui::Separator();
}

float ClampField(float value, float minimum, float maximum)
{
    if (!(value >= minimum))
        return minimum;
    return value > maximum ? maximum : value;
}

}  // namespace hmi::panel
