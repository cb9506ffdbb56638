#pragma once

#include <imgui.h>

#include <cstddef>
#include <string>

#include "window/string_input.h"

// One editor field per row: the label in a left column of steady width, the input filling the
// right column. Each row returns true when the user changed the value in this frame; the value
// is already written. A label that begins with "##" draws the bare input without a table.

// Id of the input of the most recently drawn row; `SameLineIfRoom` reads it.
extern ImGuiID last_property_value_id;

bool PropertyCheckbox(const char* label, bool& value);
// Red, green, blue, alpha in 0..1.
bool PropertyColor(const char* label, float (&rgba)[4]);
// `items`: zero-separated UTF-8 items ending with an empty item. A combo that shows a stand-in
// entry for a stored value it does not list passes `shows_stored_value` false: picking the shown
// entry is then a change as well.
bool PropertyCombo(const char* label, int& index, const char* items, bool shows_stored_value = true);
bool PropertyDragFloat2(const char* label, float (&value)[2], float speed, float minimum, float maximum);
bool PropertyDragFloat(const char* label, float& value, float speed, float minimum, float maximum);
bool PropertyInputDouble(const char* label, double& value);
// Step buttons are shown only when `step` is above 0.
bool PropertyInputDouble(const char* label, double& value, double step, double fast_step, const char* format);
bool PropertyInputInt(const char* label, int& value);
// A text field over a string that grows with the text (InputString).
bool PropertyInputString(const char* label, std::string& value, const StringInput& input = {});
bool PropertySliderInt(const char* label, int& value, int minimum, int maximum);

// An explanatory line under a group of rows, in the disabled-text colour, wrapped at the window edge.
void PropertyHint(const char* format, ...) IM_FMTARGS(1);

// Continues the current line only when that makes sense: never after a property row, and only
// when at least 36 px plus the spacing remain (with `offset` 0).
void SameLineIfRoom(float offset = 0.0f, float spacing = -1.0f);
