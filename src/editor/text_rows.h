#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "window/string_input.h"

// Text fields over std::string for editor forms, as InputString edits them: whole whatever their
// length, and an edit past `max_bytes` (the project file's bound for the field) refused with its
// reason. True when the user changed it in this frame. A `hint` shows grey while the text is
// empty.
bool PropertyString(const char* label, std::string& value, std::size_t max_bytes = kAnyTextLength,
                    const char* hint = nullptr);
// The same as a bare full-width input with a grey hint while empty; `password` masks it.
bool HintedString(const char* id, const char* hint, std::string& value, std::size_t max_bytes = kAnyTextLength,
                  bool password = false);

// A combo box in the property rows' layout (label column left, box filling the rest) whose list
// `items` draws while it is open; true when `items` answered true (a pick).
bool PropertyComboBox(const char* label, std::string_view preview, const std::function<bool()>& items);
