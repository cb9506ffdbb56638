/*
 * Recolours widgets that follow the theme from a small palette read out of the current ImGui
 * style, and moves whole colour sets between widgets and WidgetColorSet. The palette is read
 * separately from being applied, so one reading can serve all widgets of a frame.
 */
#include "display/themed_widget.h"

#include <imgui.h>

#include "window/theme_colors.h"

namespace hmi {

ThemePalette CurrentThemePalette() {
    const ImGuiStyle& style = ImGui::GetStyle();
    return {ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_FrameBg]),
            ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Button]),
            ImGui::ColorConvertFloat4ToU32(PrimaryTextColor())};
}

// Positional initialisation: the order must match the field order of WidgetColorSet, and
// ApplyColors must write back the same fields.
WidgetColorSet ColorsOf(const HmiWidget& widget) {
    return {widget.background,        widget.foreground,         widget.on_background,
            widget.off_background,    widget.alarm_header_color, widget.alarm_item_color,
            widget.state_foregrounds, widget.state_backgrounds,  widget.style};
}

void WearThemeColors(HmiWidget& widget, const ThemePalette& palette) {
    // Written in place: a page draws thousands of themed widgets each frame, and building a whole
    // colour set to copy in would double what is moved.
    if (!widget.follow_theme) return;
    widget.background = palette.frame;
    widget.foreground = widget.alarm_header_color = widget.alarm_item_color = palette.text;
    widget.off_background = palette.button;
    widget.on_background = kThemeActiveState;
    widget.state_foregrounds.fill(0xFFFFFFFFu);
    widget.state_backgrounds.fill(kThemeActiveState);
    // State 0 takes the resting button look. This has to follow the fills, which give the active
    // colour to every state including this one.
    widget.state_foregrounds[0] = palette.text;
    widget.state_backgrounds[0] = palette.button;
    widget.style = 0;
}

void ApplyColors(HmiWidget& widget, const WidgetColorSet& colors) {
    widget.background = colors.background;
    widget.foreground = colors.foreground;
    widget.on_background = colors.on_background;
    widget.off_background = colors.off_background;
    widget.alarm_header_color = colors.alarm_header_color;
    widget.alarm_item_color = colors.alarm_item_color;
    widget.state_foregrounds = colors.state_foregrounds;
    widget.state_backgrounds = colors.state_backgrounds;
    widget.style = colors.style;
}

// Reads the palette on each call; a loop over many widgets does better with one
// CurrentThemePalette and WearThemeColors.
HmiWidget ThemedWidget(const HmiWidget& widget) {
    HmiWidget copy = widget;
    WearThemeColors(copy, CurrentThemePalette());
    return copy;
}

std::uint32_t PageFillColor(bool follow_theme, std::uint32_t background) {
    return follow_theme ? ImGui::ColorConvertFloat4ToU32(AppBackgroundColor()) : background;
}

}  // namespace hmi
