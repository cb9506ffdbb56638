#pragma once

#include <string>
#include <string_view>

#include <imgui.h>

// Widgets labelled with user text shown exactly as typed. The GUI library reads "##" in a label as
// the start of a hidden id and "###" as an id replacing the whole label, so a name such as
// "泵##1" or "A###B" would lose its end and share another item's id. These widgets keep the text
// and the id apart: the library gets an empty label and the whole text is drawn where its label
// would be (and logged, as its own labels are).

// The text of a label and what its id comes from: the key of the named thing where two may share
// a name (a page, a tag; the id then also survives a rename), else the text itself.
struct LiteralLabel {
    LiteralLabel(std::string_view text) : text(text) {}
    LiteralLabel(const std::string& text) : text(text) {}
    LiteralLabel(const char* text) : text(text) {}
    LiteralLabel(std::string_view text, int key) : text(text), key(key), keyed(true) {}

    std::string_view text;
    int key = 0;
    bool keyed = false;
};

// The id a widget here gives the label in the current window.
ImGuiID LiteralLabelId(const LiteralLabel& label);

// A row laid out as wide as its text (a list or popup grows to show it), clickable across the row.
bool LiteralSelectable(const LiteralLabel& label, bool selected, ImGuiSelectableFlags flags = ImGuiSelectableFlags_None,
                       const ImVec2& size = ImVec2(0.0f, 0.0f));

bool LiteralButton(const LiteralLabel& label, const ImVec2& size = ImVec2(0.0f, 0.0f));
bool LiteralSmallButton(const LiteralLabel& label);

// An item of a menu (a vertical one: a popup or submenu); the menu grows to show the text.
bool LiteralMenuItem(const LiteralLabel& label, bool selected = false, bool enabled = true);

// A combo box whose closed face shows `preview` whole; `label` is the program's own.
bool LiteralBeginCombo(const char* label, std::string_view preview, ImGuiComboFlags flags = ImGuiComboFlags_None);

bool LiteralCollapsingHeader(const LiteralLabel& label, ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_None);

// A tree node under the id of `str_id` whose label is the whole text, NUL bytes and all.
bool LiteralTreeNode(const char* str_id, std::string_view text);
