#pragma once

#include <imgui.h>

namespace hmi {

// The check windows' tables of findings: resizable columns and striped rows scrolling under a
// header that stays.
inline constexpr ImGuiTableFlags kIssueTableFlags =
    ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;

}  // namespace hmi
