#pragma once

#include <string>

// Commands whose panel belongs to a part of the workbench that this build does not contain yet.
// They stay in their menus so the layout is the final one, but are never enabled, and hovering
// them says why instead of doing nothing.

// The parts a pending command waits for, named in its tooltip.
namespace unbuilt {
inline constexpr const char* kEditor = "组态编辑器";
inline constexpr const char* kProjectExchange = "工程交换";
}  // namespace unbuilt

// The tooltip of a pending command: "暂不可用：" and the part it waits for.
std::string UnbuiltFeatureText(const char* part);

// Shows that tooltip while the last item, disabled or not, is hovered.
void ExplainUnbuiltFeature(const char* part);

// A disabled menu item with that tooltip.
void UnbuiltMenuItem(const char* label, const char* part, const char* shortcut = nullptr);
