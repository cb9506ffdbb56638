/*
 * Reads the rectangle from ImGui's internal viewport type, hence the cast and the internal header.
 */
#include "shell/workbench/work_area.h"

#include <imgui_internal.h>

WorkArea CurrentWorkArea() {
    const ImRect rect = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport())->GetBuildWorkRect();
    return {rect.Min, rect.GetSize()};
}
