#pragma once

#include <string_view>

#include <imgui.h>

// A selectable row showing user text exactly as typed: the GUI library reads "##" in a label as
// the start of a hidden id, so a name such as "泵##1" would lose its end and share another id.
// The row keeps the text as its id (as a plain label would) and draws the whole text itself.
bool LiteralSelectable(std::string_view text, bool selected, ImGuiSelectableFlags flags = ImGuiSelectableFlags_None);
