#pragma once

#include <string>
#include <string_view>

// A text of the current interface font wrapped at a width (zero: the right edge of the content
// region, as the GUI library's own wrapped text), after the Chinese line-breaking rules: no line
// begins with closing punctuation such as "。" or ends with opening punctuation.
void WrappedText(std::string_view utf8, float wrap_width = 0.0f);

// The text with line feeds where WrappedText breaks it at that width in the current font.
std::string WrapForDisplay(std::string_view utf8, float wrap_width);
