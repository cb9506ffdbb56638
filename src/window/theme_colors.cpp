/*
 * Works out the interface colours from the appearance settings, afresh at each call.
 * AppBackgroundColor is the root: its luminance decides between light and dark, and the accent,
 * text and canvas colours follow that choice. ReadableColor also reads the current ImGui style, so
 * it needs a context whose style was built from the same settings, or its direction and its
 * background may disagree.
 */
#include "window/theme_colors.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "window/appearance_settings.h"
#include "window/wrapped_text.h"

namespace {

constexpr float kReadableContrast = 4.5f;
constexpr int kMaxReadableMoves = 20;
constexpr float kReadableStep = 0.13f;
// Where black and white contrast equally: sqrt(1.05 * 0.05) - 0.05 is about 0.179, and both then
// reach about 4.58, just above kReadableContrast.
constexpr float kDarkLuminanceLimit = 0.179f;

ImVec4 Rgb(int red, int green, int blue) { return ImVec4(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f); }

// Undoes the sRGB encoding, because luminance is a weighted sum of linear light.
float Linearised(float channel) {
    return channel <= 0.04045f ? channel / 12.92f : std::pow((channel + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

ImVec4 MoveToward(const ImVec4& x, const ImVec4& y, float t) {
    return ImVec4(x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t, x.w);
}

ImVec4 AppBackgroundColor() {
    const HmiAppearanceSettings& settings = AppearanceSettings();
    if (settings.custom) {
        ImVec4 color = ImGui::ColorConvertU32ToFloat4(settings.background);
        color.w = 1.0f;
        return color;
    }
    switch (settings.preset) {
    case 0: return Rgb(237, 241, 246);
    case 1: return Rgb(44, 49, 57);
    default: return Rgb(26, 30, 36);
    }
}

float RelativeLuminance(const ImVec4& color) {
    return 0.2126f * Linearised(color.x) + 0.7152f * Linearised(color.y) + 0.0722f * Linearised(color.z);
}

float ContrastRatio(const ImVec4& a, const ImVec4& b) {
    const float la = RelativeLuminance(a);
    const float lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

bool IsDarkBackground() { return RelativeLuminance(AppBackgroundColor()) < kDarkLuminanceLimit; }

ImVec4 AccentColor() { return IsDarkBackground() ? Rgb(106, 169, 255) : Rgb(36, 91, 172); }

ImVec4 PrimaryTextColor() {
    const bool dark = IsDarkBackground();
    if (AppearanceSettings().custom) return dark ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
    return dark ? Rgb(225, 231, 239) : Rgb(28, 44, 65);
}

std::uint32_t CanvasBackdropColor() {
    const ImVec4 background = AppBackgroundColor();
    // The light preset (237, 241, 246) gives about (217, 223, 231); the default dark one (26, 30,
    // 36) gives about (20, 23, 28).
    ImVec4 backdrop = IsDarkBackground() ? MoveToward(background, Rgb(0, 0, 0), 0.22f)
                                         : MoveToward(background, Rgb(68, 91, 120), 0.12f);
    backdrop.w = 1.0f;
    return ImGui::ColorConvertFloat4ToU32(backdrop);
}

ImVec4 ReadableColor(const ImVec4& color) {
    const ImVec4 window_background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    const ImVec4 target = IsDarkBackground() ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
    ImVec4 corrected = color;
    // A move covers 13 % of the distance left, so 20 of them go about 94 % of the way; the cap
    // ends the loop for a colour still short of the ratio. A colour that passes at once keeps its
    // alpha, a moved one becomes opaque.
    for (int move = 0; move < kMaxReadableMoves; ++move) {
        if (ContrastRatio(corrected, window_background) >= kReadableContrast) break;
        corrected = MoveToward(corrected, target, kReadableStep);
        corrected.w = 1.0f;
    }
    return corrected;
}

void TextColoredReadable(const ImVec4& color, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormattedText(format, arguments);
    va_end(arguments);
    ImGui::PushStyleColor(ImGuiCol_Text, ReadableColor(color));
    TextAtWrapPos(text);
    ImGui::PopStyleColor();
}
