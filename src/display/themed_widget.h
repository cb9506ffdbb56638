#pragma once

#include <cstdint>

#include "model/records/widget_record.h"

namespace hmi {

inline constexpr std::uint32_t kThemeActiveState = 0xFF539222u;

// The colours a widget is drawn with: its own, or with `follow_theme` those of the appearance.
struct WidgetColorSet {
    std::uint32_t background = 0;
    std::uint32_t foreground = 0;
    std::uint32_t on_background = 0;
    std::uint32_t off_background = 0;
    std::uint32_t alarm_header_color = 0;
    std::uint32_t alarm_item_color = 0;
    HmiStateColors state_foregrounds{};
    HmiStateColors state_backgrounds{};
    int style = 0;
};

// The appearance's colours for themed widgets (current GUI style), taken once per frame.
struct ThemePalette {
    std::uint32_t frame = 0;
    std::uint32_t button = 0;
    std::uint32_t text = 0;
};
ThemePalette CurrentThemePalette();

WidgetColorSet ColorsOf(const HmiWidget& widget);
// Puts the appearance's colours into a widget that follows the theme; others keep their own.
void WearThemeColors(HmiWidget& widget, const ThemePalette& palette);
void ApplyColors(HmiWidget& widget, const WidgetColorSet& colors);

// A copy drawn with the theme's colours when the widget follows the theme; the model is untouched.
HmiWidget ThemedWidget(const HmiWidget& widget);

// A page follows the application background or keeps its own.
std::uint32_t PageFillColor(bool follow_theme, std::uint32_t background);

}  // namespace hmi
