#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <imgui.h>

// One line of a broken text: the characters [begin, end), without the line feed that ended it
// and without the spaces at the break.
struct TextLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    float width = 0.0f;
};

// Characters that may not begin a line (closing punctuation) and may not end one (opening
// punctuation), after the rules for Chinese text.
bool MayNotBeginLine(ImWchar character);
bool MayNotEndLine(ImWchar character);
// Whether a line may break before characters[at], 0 < at < size: between two characters one of
// which is a space or written without spaces, unless the next line would begin, past the spaces,
// with what may not begin one, or this one end with what may not end one.
bool MayBreakBefore(std::span<const ImWchar> characters, std::size_t at);

// Breaks a text into lines at its line feeds and, with a wrap width above zero, wherever the
// next character would pass that width. Chinese and Japanese text may break between any two
// characters, other text at spaces; no line begins with closing punctuation or ends with
// opening punctuation. A word wider than the whole width is broken where it runs out.
// advances[i] is the width of characters[i].
std::vector<TextLine> BreakLines(std::span<const ImWchar> characters, std::span<const float> advances,
                                 float wrap_width);
// The same into `lines`, whose storage is kept: for callers that lay out text after text.
void BreakLines(std::span<const ImWchar> characters, std::span<const float> advances, float wrap_width,
                std::vector<TextLine>& lines);
