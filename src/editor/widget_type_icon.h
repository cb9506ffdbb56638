#pragma once

#include <imgui.h>

// The palette icon of one widget type, drawn with simple shapes into the rectangle.
void DrawWidgetTypeIcon(ImDrawList& list, int type, ImVec2 min, ImVec2 max, ImU32 color);
