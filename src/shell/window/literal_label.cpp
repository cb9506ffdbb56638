#include "shell/window/literal_label.h"

bool LiteralSelectable(std::string_view text, bool selected, ImGuiSelectableFlags flags)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    ImGui::PushID(begin, end);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(0.0f, ImGui::CalcTextSize(begin, end, false).y);
    const bool clicked = ImGui::Selectable("##literal", selected, flags, size);
    const bool disabled = (flags & ImGuiSelectableFlags_Disabled) != 0;
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(disabled ? ImGuiCol_TextDisabled : ImGuiCol_Text),
                                        begin, end);
    ImGui::PopID();
    return clicked;
}
