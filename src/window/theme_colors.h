#pragma once

#include <cstdint>

#include <imgui.h>

// Colours derived from the current appearance. "Light" and "dark" always refer to the
// application background. None of these changes the appearance.

ImVec4 AppBackgroundColor();
float RelativeLuminance(const ImVec4& color);
float ContrastRatio(const ImVec4& a, const ImVec4& b);
bool IsDarkBackground();
ImVec4 AccentColor();
ImVec4 PrimaryTextColor();
std::uint32_t CanvasBackdropColor();  // packed, opaque

// x moved toward y by t for red, green and blue; x's alpha is kept.
ImVec4 MoveToward(const ImVec4& x, const ImVec4& y, float t);

// The colour raised to a contrast ratio of 4.5 against the current style's window background:
// moved 13 % toward white on a dark background, toward black on a light one, at most 20 times.
ImVec4 ReadableColor(const ImVec4& color);

// Formatted text drawn in the colour after the same correction.
void TextColoredReadable(const ImVec4& color, const char* format, ...) IM_FMTARGS(2);
