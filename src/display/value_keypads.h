#pragma once

#include <string>
#include <string_view>

struct HmiWidget;

// On-screen keys and the input fields of runtime value entry.
namespace hmi {

// What one key of the numeric keypad does to the text: a digit, ".", "+/-", "退格" or "清空".
void ApplyNumericKey(std::string& text, std::string_view key);
// What one key of the text keyboard does: a printable ASCII character ("空格" is a space),
// "退格" (the last UTF-8 character) or "清空".
void ApplyTextKey(std::string& text, std::string_view key);

// Single-line fields over the widget's entry buffers; true when Enter was pressed in them. A text
// past the field's bound is shown whole; typing that would pass it is refused with the reason.
bool NumericEntryField(HmiWidget& widget);
bool TextEntryField(HmiWidget& widget);

// The keys, and a line saying why they add nothing once the text is at its bound.
void DrawNumericKeypad(std::string& text, int decimal_digits);
void DrawTextKeyboard(std::string& text);

}  // namespace hmi
