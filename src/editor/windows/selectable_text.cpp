#include "editor/windows/selectable_text.h"

#include <imgui.h>

bool SelectableText(int row_id, const std::string& text, bool selected) {
    ImGui::PushID(row_id);
    const ImVec2 text_size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size());
    // Where the library would put a label of its own; the row's highlight reaches a little wider.
    const ImVec2 text_position = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable("##row", selected, 0, ImVec2(0.0f, text_size.y));
    ImGui::GetWindowDrawList()->AddText(text_position, ImGui::GetColorU32(ImGuiCol_Text), text.c_str(),
                                        text.c_str() + text.size());
    ImGui::PopID();
    return clicked;
}
