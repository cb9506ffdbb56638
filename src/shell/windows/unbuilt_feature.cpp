/*
 * Draws menu entries for commands that cannot run yet: the item is submitted disabled, and its
 * explanation is attached right after it.
 */
#include "shell/windows/unbuilt_feature.h"

#include <imgui.h>

std::string UnbuiltFeatureText(const char* part)
{
    return std::string("暂不可用：") + part + "模块尚未包含在本版本中";
}

void ExplainUnbuiltFeature(const char* part)
{
    // ImGui reports a disabled item as not hovered unless this flag is given, so without it the
    // tooltip would not appear.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", UnbuiltFeatureText(part).c_str());
}

void UnbuiltMenuItem(const char* label, const char* part, const char* shortcut)
{
    ImGui::MenuItem(label, shortcut, false, false);
    ExplainUnbuiltFeature(part);
}
