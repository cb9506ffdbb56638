#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Text fields over std::string for editor forms: the value is edited in a buffer of `capacity`
// bytes (the terminating zero included), so a longer stored text shows cut and is stored cut
// only after an edit. True when the user changed it in this frame.
// A `hint` shows grey while the text is empty.
bool PropertyString(const char* label, std::string& value, std::size_t capacity, const char* hint = nullptr);
// The same as a bare full-width input with a grey hint while empty; `password` masks it.
bool HintedString(const char* id, const char* hint, std::string& value, std::size_t capacity, bool password = false);

// A combo box in the property rows' layout (label column left, box filling the rest) whose list
// `items` draws while it is open; true when `items` answered true (a pick).
bool PropertyComboBox(const char* label, std::string_view preview, const std::function<bool()>& items);
