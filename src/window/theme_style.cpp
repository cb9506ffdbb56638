/*
 * Builds a complete ImGui style from the current appearance and installs it. SetColors mixes the
 * palette from the background, text and accent colours, SetSizes adds fixed metrics, and
 * BuildThemeStyle joins both on a stock light or dark base without touching the live style. The
 * style holds copies of the colours, so ApplyThemeStyle has to run again after the appearance
 * changes.
 */
#include "window/theme_style.h"

#include "window/appearance_settings.h"
#include "window/theme_colors.h"

namespace {

ImVec4 WithAlpha(ImVec4 color, float alpha) {
    color.w = alpha;
    return color;
}

void SetColors(ImGuiStyle& style) {
    const bool dark = IsDarkBackground();
    const ImVec4 bg = AppBackgroundColor();
    const ImVec4 text = PrimaryTextColor();
    const ImVec4 accent = AccentColor();
    const ImVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    const ImVec4 black(0.0f, 0.0f, 0.0f, 1.0f);
    // MoveToward keeps the alpha of its first argument, so the mixes that start from bg are opaque
    // like bg itself.
    const ImVec4 border = MoveToward(bg, text, 0.24f);
    // On a light background fields stand out brighter than windows, and windows brighter than bg:
    // (237, 241, 246) gives a frame of about (252, 253, 254) and a window of (246, 248, 251). On a
    // dark one the order turns round and frames are darkest.
    const ImVec4 frame = dark ? MoveToward(bg, black, 0.075f) : MoveToward(bg, white, 0.84f);
    const ImVec4 window = dark ? MoveToward(bg, black, 0.035f) : MoveToward(bg, white, 0.52f);
    const ImVec4 transparent(0.0f, 0.0f, 0.0f, 0.0f);
    ImVec4* c = style.Colors;

    c[ImGuiCol_Text] = text;
    c[ImGuiCol_TextDisabled] = MoveToward(bg, text, 0.62f);
    c[ImGuiCol_WindowBg] = c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = window;
    c[ImGuiCol_Border] = c[ImGuiCol_Separator] = c[ImGuiCol_TableBorderStrong] = border;
    c[ImGuiCol_BorderShadow] = c[ImGuiCol_TableRowBg] = transparent;
    c[ImGuiCol_FrameBg] = frame;
    c[ImGuiCol_FrameBgHovered] = MoveToward(frame, accent, 0.16f);
    c[ImGuiCol_FrameBgActive] = MoveToward(frame, accent, 0.25f);
    c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgCollapsed] = c[ImGuiCol_MenuBarBg] = bg;
    c[ImGuiCol_ScrollbarBg] = c[ImGuiCol_Tab] = c[ImGuiCol_TabUnfocused] = bg;
    c[ImGuiCol_TitleBgActive] = MoveToward(bg, accent, 0.14f);
    c[ImGuiCol_ScrollbarGrab] = MoveToward(bg, text, 0.27f);
    c[ImGuiCol_ScrollbarGrabHovered] = MoveToward(bg, text, 0.40f);
    for (ImGuiCol slot :
         {ImGuiCol_ScrollbarGrabActive, ImGuiCol_CheckMark, ImGuiCol_SliderGrab, ImGuiCol_SliderGrabActive,
          ImGuiCol_SeparatorHovered, ImGuiCol_SeparatorActive, ImGuiCol_ResizeGripHovered, ImGuiCol_ResizeGripActive,
          ImGuiCol_PlotLines, ImGuiCol_PlotHistogram, ImGuiCol_NavHighlight})
        c[slot] = accent;
    c[ImGuiCol_Button] = c[ImGuiCol_TabUnfocusedActive] = MoveToward(bg, accent, 0.08f);
    c[ImGuiCol_ButtonHovered] = c[ImGuiCol_TabHovered] = MoveToward(bg, accent, 0.22f);
    c[ImGuiCol_ButtonActive] = MoveToward(bg, accent, 0.34f);
    c[ImGuiCol_Header] = c[ImGuiCol_TabActive] = MoveToward(bg, accent, 0.16f);
    c[ImGuiCol_HeaderHovered] = MoveToward(bg, accent, 0.23f);
    c[ImGuiCol_HeaderActive] = MoveToward(bg, accent, 0.30f);
    c[ImGuiCol_ResizeGrip] = MoveToward(bg, accent, 0.35f);
    c[ImGuiCol_TableHeaderBg] = MoveToward(bg, accent, 0.07f);
    c[ImGuiCol_TableBorderLight] = MoveToward(bg, text, 0.10f);
    // A low alpha tints whatever lies beneath instead of covering it, which an opaque mix could
    // not do.
    c[ImGuiCol_TableRowBgAlt] = WithAlpha(accent, 0.035f);
    c[ImGuiCol_TextSelectedBg] = WithAlpha(accent, 0.30f);
}

// Plain pixel values: ApplyThemeStyle applies the appearance's scale to the fonts, not to these.
void SetSizes(ImGuiStyle& style) {
    style.WindowPadding = ImVec2(12.0f, 10.0f);
    style.WindowRounding = 4.0f;
    style.WindowBorderSize = 1.0f;
    style.ChildRounding = 3.0f;
    style.ChildBorderSize = 1.0f;
    style.PopupRounding = 4.0f;
    style.PopupBorderSize = 1.0f;
    style.FramePadding = ImVec2(8.0f, 5.0f);
    style.FrameRounding = 3.0f;
    style.FrameBorderSize = 1.0f;
    style.ItemSpacing = ImVec2(8.0f, 7.0f);
    style.ItemInnerSpacing = ImVec2(6.0f, 5.0f);
    style.ScrollbarSize = 13.0f;
    style.ScrollbarRounding = 4.0f;
    style.GrabMinSize = 12.0f;
    style.GrabRounding = 3.0f;
    style.TabRounding = 3.0f;
}

}  // namespace

ImGuiStyle BuildThemeStyle() {
    ImGuiStyle style;
    if (IsDarkBackground())
        ImGui::StyleColorsDark(&style);
    else
        ImGui::StyleColorsLight(&style);
    // Must come after the stock palette, which would overwrite it. Slots SetColors leaves alone,
    // such as ImGuiCol_ModalWindowDimBg, keep their stock colour.
    SetColors(style);
    SetSizes(style);
    return style;
}

void ApplyThemeStyle() {
    // Replaces the whole style, so changes made to it elsewhere are lost. Between a PushStyleColor
    // and its pop this would be partly undone, as the pop puts the old colour back.
    ImGui::GetStyle() = BuildThemeStyle();
    // The font scale lives in ImGuiIO, outside the style, and so is set apart. It is assigned, not
    // multiplied, so repeated calls do not add up.
    ImGui::GetIO().FontGlobalScale = AppearanceSettings().scale;
}
