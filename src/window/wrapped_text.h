#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// A text of the current interface font wrapped at a width (zero: the right edge of the content
// region, as the GUI library's own wrapped text), after the Chinese line-breaking rules: no line
// begins with closing punctuation such as "。" or ends with opening punctuation.
void WrappedText(std::string_view utf8, float wrap_width = 0.0f);

// The text with line feeds where WrappedText breaks it at that width in the current font.
std::string WrapForDisplay(std::string_view utf8, float wrap_width);

// A text where the GUI library would draw its own: wrapped as WrappedText when a wrap position is
// pushed (ImGui::PushTextWrapPos), else on one line. The library's wrapping splits Latin words
// and breaks Chinese text only at spaces.
void TextAtWrapPos(std::string_view utf8);

// printf-style formatting into a string, for the texts above.
std::string FormattedText(const char* format, va_list arguments);
