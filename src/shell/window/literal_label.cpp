#include "shell/window/literal_label.h"

#include <imgui_internal.h>

bool LiteralSelectable(std::string_view text, bool selected, ImGuiSelectableFlags flags)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    ImGui::PushID(begin, end);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Laid out as wide as the text, so that a list or popup grows to show it, and clickable across
    // the whole row as a plain label is.
    const ImVec2 size = ImGui::CalcTextSize(begin, end, false);
    const bool clicked = ImGui::Selectable("##literal", selected, flags | ImGuiSelectableFlags_SpanAvailWidth, size);
    const bool disabled = (flags & ImGuiSelectableFlags_Disabled) != 0;
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(disabled ? ImGuiCol_TextDisabled : ImGuiCol_Text),
                                        begin, end);
    ImGui::PopID();
    return clicked;
}
