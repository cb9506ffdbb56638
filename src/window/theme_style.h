#pragma once

#include <imgui.h>

// The complete GUI style for the current appearance, built from scratch.
ImGuiStyle BuildThemeStyle();

// Makes the theme current in the GUI context: the style and the font scale of the appearance.
void ApplyThemeStyle();
