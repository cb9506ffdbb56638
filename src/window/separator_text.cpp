/*
 * Draws a label and then a line, at half the text height, from the label to the right edge of the
 * content region.
 */
#include "window/separator_text.h"

#include <imgui.h>

void SeparatorText(const char* label) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetTextLineHeight();
    const float right = at.x + ImGui::GetContentRegionAvail().x;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + height / 2), ImVec2(right, at.y + height / 2),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::NewLine();
}
